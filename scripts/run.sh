#!/usr/bin/env bash
# Installs what is missing, builds everything and starts the desktop program on a demo
# company (created on first use under the user's data folder).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh

if [ -z "${CORLEX_BIZAPP:-}" ]; then
    data="${XDG_DATA_HOME:-$HOME/.local/share}/corlex-price-change"
    demo="$data/demo-company.db"
    if [ ! -f "$demo" ]; then
        mkdir -p "$data"
        build/refserver/corlex-server init --demo --items 3000 --company "Demo Trading Sdn. Bhd." \
            --remark "Demo company" "$demo"
    fi
    export CORLEX_BIZAPP="sqlite:$demo"
fi
echo "Accounting server: $CORLEX_BIZAPP"

if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    # No display to show a window on: start the program off screen, save a picture of
    # its main window and stop.
    echo "No display found: starting off screen; the main window is saved to build/main-window.png"
    status=0
    QT_QPA_PLATFORM=offscreen build/src/app/corlex-price-change --screenshot build/main-window.png "$@" || status=$?
    if [ "$status" -ne 0 ]; then
        echo "The program stopped with an error (exit status $status); its messages are above." >&2
        exit "$status"
    fi
    exit 0
fi
exec build/src/app/corlex-price-change "$@"
