#!/usr/bin/env bash
# Builds the Debian package: installs what is missing, builds into build/, then CPack makes
# build/package/corlex-price-change_<version>_<architecture>.deb (the three programs, the
# user guide, the menu entry and icon, AppStream metadata, manual pages, bash completion).
# Install it with: sudo apt-get install ./build/package/corlex-price-change_*.deb
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh
cpack --config build/CPackConfig.cmake
ls build/package/*.deb
