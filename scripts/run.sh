#!/usr/bin/env bash
# Installs what is missing, builds everything and starts the desktop program.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh
if [ -x build/src/app/corlex-price-change ]; then
    exec build/src/app/corlex-price-change "$@"
fi
echo "Built everything. The desktop program is not part of the tree yet;"
echo "try the command line: build/src/cli/corlex-price --help"
