#!/usr/bin/env bash
# Fails when a C++ file of the tree differs from the checked-in .clang-format, and says
# which files and the command that formats them.
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t files < <(git ls-files -- '*.cpp' '*.h' 2>/dev/null || find src tests bench refserver fuzz -name '*.cpp' -o -name '*.h')
unformatted=()
for f in "${files[@]}"; do
    if ! clang-format --dry-run --Werror "$f" >/dev/null 2>&1; then
        unformatted+=("$f")
    fi
done
if [ ${#unformatted[@]} -gt 0 ]; then
    echo "These files are not formatted as .clang-format says:" >&2
    printf '  %s\n' "${unformatted[@]}" >&2
    echo "Format them with:  clang-format -i ${unformatted[*]}" >&2
    exit 1
fi
echo "Formatting: ${#files[@]} files as .clang-format says."
