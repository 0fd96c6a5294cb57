#!/bin/sh
# Builds the rich-text fuzz target with clang and runs it.
#   fuzz/run_richtext_fuzz.sh [seconds]   (default 300)
# Build directory: $GPC_FUZZ_BUILD (default build-fuzz at the top of the repository).
# The working corpus lives there; the RTF samples of the tests seed it.
set -eu

here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
build=${GPC_FUZZ_BUILD:-$root/build-fuzz}
seconds=${1:-300}

cmake -S "$here" -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ >/dev/null
ninja -C "$build" richtext_fuzz

mkdir -p "$build/corpus" "$build/artifacts"
cd "$build"
# -rss_limit_mb: ASan and UBSan with Qt need more than the default on large inputs.
./richtext_fuzz -max_total_time="$seconds" -max_len=65536 -timeout=10 -rss_limit_mb=4096 \
    -dict="$here/rtf.dict" -artifact_prefix="$build/artifacts/" -print_final_stats=1 \
    corpus "$root/tests/platform/richtext/samples" "$here/seeds"
