// Prints a line per start, then what it runs with: GLIBC_TUNABLES, its arguments, and the
// huge pages behind 64 MB it has just taken from malloc. Exits with the code in argv[1].
#include "platform/heap/huge_pages.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

int main(int argc, char** argv)
{
    std::printf("start\n");
    std::fflush(stdout);
    gpc::startWithHugePages(argv);
    const char* tunables = std::getenv("GLIBC_TUNABLES");
    std::printf("tunables %s\n", tunables ? tunables : "(unset)");
    for (int i = 1; i < argc; ++i)
        std::printf("arg %s\n", argv[i]);

    const std::size_t size = std::size_t(64) << 20;
    auto* block = static_cast<char*>(std::malloc(size));
    std::memset(block, 1, size);
    long hugeKb = 0;
    std::ifstream smaps("/proc/self/smaps_rollup");
    for (std::string line; std::getline(smaps, line);) {
        if (line.rfind("AnonHugePages:", 0) == 0)
            hugeKb = std::atol(line.c_str() + std::strlen("AnonHugePages:"));
    }
    std::printf("huge %ld\n", hugeKb);
    std::free(block);
    return argc > 1 ? std::atoi(argv[1]) : 0;
}
