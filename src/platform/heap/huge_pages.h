#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace gpc {

// A large catalogue puts several hundred MB on the heap. Where the kernel gives transparent
// huge pages only to memory that asks for them ("madvise", the usual setting), glibc's
// malloc asks only when its tunables say so, and it reads them from the environment when
// the program starts. With them the listing and the change run of 100,000 items take a
// third to a half less time: far fewer page faults, and fewer misses of the address cache.

// What GLIBC_TUNABLES should hold for malloc to ask for huge pages, or nothing when the
// program runs as it is. thpMode: the text of the kernel's
// /sys/kernel/mm/transparent_hugepage/enabled ("always [madvise] never"); tunables: the
// environment's GLIBC_TUNABLES (null when unset). A huge-page tunable already there, on
// or off, is the user's choice and stays.
std::optional<std::string> hugePageTunables(std::string_view thpMode, const char* tunables);

// First thing in main(), before any thread or window: when hugePageTunables() asks for a
// change, sets GLIBC_TUNABLES and starts the program again in this process (same id, same
// arguments, same open files). Returns when nothing is to change, or when the new start
// cannot be made: the program then runs as before. Not under valgrind, nor in sanitizer
// builds.
void startWithHugePages(char** argv);

} // namespace gpc
