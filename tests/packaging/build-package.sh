#!/usr/bin/env bash
# build-package.sh BUILD_DIR OUTPUT_DIR: makes BUILD_DIR's Debian package with CPack, as
# scripts/package.sh does, into OUTPUT_DIR (emptied first).
set -euo pipefail
build=$1 out=$2
if ! command -v dpkg-shlibdeps >/dev/null 2>&1; then
    echo "Skipped: dpkg-shlibdeps is not installed (dpkg-dev; scripts/install-deps.sh installs it)."
    exit 77
fi
rm -rf "$out"
cpack --config "$build/CPackConfig.cmake" -B "$out"
