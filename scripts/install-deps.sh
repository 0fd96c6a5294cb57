#!/usr/bin/env bash
# Installs the Debian packages the build, the package and the tests need, only when one is
# missing.
# Works as root on a fresh machine (no prompts); uses sudo when run as another user.
set -euo pipefail

packages=(
    g++ cmake ninja-build pkg-config
    qt6-base-dev qt6-charts-dev libqt6opengl6-dev libsqlite3-dev libpugixml-dev libxxhash-dev libquazip1-qt6-dev
    libgtest-dev libgmock-dev libbenchmark-dev clang-format
    dpkg-dev file help2man desktop-file-utils appstream lintian
    "$@"
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing missing packages: ${missing[*]}"
sudo=""
if [ "$(id -u)" -ne 0 ]; then
    sudo="sudo"
fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -q
$sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
