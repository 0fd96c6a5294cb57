#include "platform/heap/huge_pages.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <unistd.h>

namespace gpc {

namespace {

constexpr std::string_view kHugePageTunable = "glibc.malloc.hugetlb";

} // namespace

std::optional<std::string> hugePageTunables(std::string_view thpMode, const char* tunables)
{
    // "always": every large enough region gets huge pages already; "never" or no such file:
    // there are none to ask for.
    if (thpMode.find("[madvise]") == std::string_view::npos)
        return std::nullopt;
    const std::string_view current = tunables ? tunables : "";
    if (current.find(kHugePageTunable) != std::string_view::npos)
        return std::nullopt;
    std::string wanted(current);
    if (!wanted.empty())
        wanted += ':';
    wanted += kHugePageTunable;
    wanted += "=1";
    return wanted;
}

void startWithHugePages(char** argv)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // The sanitizers' own allocators do not read malloc's tunables.
    (void)argv;
#else
    // Under valgrind the program's file is the tool's own, and a new start would leave the
    // tool: the program runs as it is there.
    const char* preload = std::getenv("LD_PRELOAD");
    if (preload && std::strstr(preload, "vgpreload"))
        return;
    std::ifstream file("/sys/kernel/mm/transparent_hugepage/enabled");
    const std::string mode((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const char* before = std::getenv("GLIBC_TUNABLES");
    const std::optional<std::string> tunables = hugePageTunables(mode, before);
    if (!tunables)
        return;
    char path[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0)
        return;
    path[length] = '\0';
    const std::optional<std::string> saved = before ? std::optional<std::string>(before) : std::nullopt;
    if (setenv("GLIBC_TUNABLES", tunables->c_str(), 1) != 0)
        return;
    // The new start finds the tunable set and goes on.
    execv(path, argv);
    // It could not be made: this start goes on as it is, and so do the programs it starts.
    if (saved)
        setenv("GLIBC_TUNABLES", saved->c_str(), 1);
    else
        unsetenv("GLIBC_TUNABLES");
#endif
}

} // namespace gpc
