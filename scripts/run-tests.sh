#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test (no display needed).
# Then builds again with AddressSanitizer and UndefinedBehaviorSanitizer and runs every
# test there, and runs the selector thread's tests under ThreadSanitizer.
# GPC_SKIP_SANITIZERS=1 stops after the first run (a quicker check while working).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/check-format.sh
bash scripts/build.sh
export QT_QPA_PLATFORM=offscreen
jobs="$(nproc)"
ctest --test-dir build --output-on-failure -j "$jobs" --timeout 600

if [ "${GPC_SKIP_SANITIZERS:-0}" = 1 ]; then
    exit 0
fi

echo "== AddressSanitizer and UndefinedBehaviorSanitizer"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGPC_SANITIZE=ON -DGPC_BUILD_BENCH=OFF
cmake --build build-asan -j "$jobs"
# Qt keeps some allocations for the life of the process; leaks are not what this run checks.
ASAN_OPTIONS=detect_leaks=0 ctest --test-dir build-asan --output-on-failure -j "$jobs" --timeout 900

echo "== ThreadSanitizer: the selector dialog's fetch thread"
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGPC_TSAN=ON -DGPC_BUILD_BENCH=OFF
cmake --build build-tsan -j "$jobs" --target test_selectors
build-tsan/tests/selectors/test_selectors
