#!/usr/bin/env bash
# Takes the user guide's pictures again (docs/screenshots/*.png): for each screen size a
# virtual X server with a window manager (Xvfb and openbox), the program on a fresh
# 3,000-item demo company, driven to each pictured state by build/tools/screenshots/
# corlex-screenshots; each picture is taken from outside with ImageMagick's import, as a
# user sees the screen. Run it after a change to a window, then look at the pictures.
#
#   bash scripts/take-screenshots.sh          all pictures at 1280x800, the sized ones
#                                             at 1920x1080 too
#   bash scripts/take-screenshots.sh --check  no X server and no pictures: the driver
#                                             only proves it reaches every state
#                                             (the test command runs this)
set -euo pipefail
cd "$(dirname "$0")/.."
repo="$PWD"
build="$(realpath -m "${GPC_BUILD_DIR:-build}")"
check=0
if [ "${1:-}" = --check ]; then
    check=1
elif [ $# -gt 0 ]; then
    echo "usage: bash scripts/take-screenshots.sh [--check]" >&2
    exit 2
fi

if [ "$check" = 0 ]; then
    missing=()
    for tool in Xvfb openbox import; do
        command -v "$tool" >/dev/null || missing+=("$tool")
    done
    if [ ${#missing[@]} -gt 0 ]; then
        echo "Missing: ${missing[*]} (Debian: apt-get install xvfb openbox imagemagick)" >&2
        exit 2
    fi
    cmake --build "$build" --target corlex-screenshots corlex-server
fi

work="$(mktemp -d)"
xvfb=""
openbox=""
cleanup() {
    [ -n "$openbox" ] && kill "$openbox" 2>/dev/null || true
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

# Everything the program keeps goes into the work folder: the company, the journal, the
# configuration (which points Help at the guide in this tree) and the options file
# (written into the folder the program starts in).
mkdir -p "$work/config/corlex-price-change" "$work/data"
printf 'UserGuideUrl=%s\n' "$repo/docs/user-guide.html" >"$work/config/corlex-price-change/corlex.conf"
export XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" CORLEX_JOURNAL="$work/journal.db"
"$build/refserver/corlex-server" init --demo --items 3000 --company "Demo Trading Sdn. Bhd." \
    --remark "Demo company" "$work/demo.db" >/dev/null
driver="$build/tools/screenshots/corlex-screenshots"

# A fresh copy of the company and an empty journal for each run of the driver.
fresh() {
    local run="$work/run-$1"
    mkdir -p "$run"
    cp "$work/demo.db" "$run/company.db"
    rm -f "$CORLEX_JOURNAL"
    echo "$run"
}

if [ "$check" = 1 ]; then
    status=0
    for sized in "" --sized-only; do
        run="$(fresh "check$sized")"
        if ! (cd "$run" && CORLEX_BIZAPP="sqlite:$run/company.db" QT_QPA_PLATFORM=offscreen \
            "$driver" --no-wait $sized) >"$run/log" 2>&1 || ! grep -q '^DONE$' "$run/log"; then
            cat "$run/log" >&2
            status=1
        fi
    done
    exit "$status"
fi

shots() {
    local size="$1"
    shift
    local display=":$((90 + RANDOM % 100))"
    Xvfb "$display" -screen 0 "${size}x24" -nolisten tcp >/dev/null 2>&1 &
    xvfb=$!
    sleep 1
    DISPLAY="$display" openbox >/dev/null 2>&1 &
    openbox=$!
    sleep 1
    local run
    run="$(fresh "$size")"
    coproc DRIVER { cd "$run" && DISPLAY="$display" CORLEX_BIZAPP="sqlite:$run/company.db" \
        QT_QPA_PLATFORM=xcb "$driver" "$@"; }
    local driver_pid="$DRIVER_PID"
    local line name x y w h done=0
    while IFS= read -r line <&"${DRIVER[0]}"; do
        case "$line" in
        SHOT\ *)
            read -r _ name x y w h <<<"$line"
            if [ -n "${w:-}" ]; then
                DISPLAY="$display" import -window root -crop "${w}x${h}+${x}+${y}" +repage "docs/screenshots/$name.png"
            else
                DISPLAY="$display" import -window root "docs/screenshots/$name.png"
            fi
            echo "docs/screenshots/$name.png"
            echo >&"${DRIVER[1]}"
            ;;
        DONE) done=1 ;;
        *) echo "  $line" ;;
        esac
    done
    wait "$driver_pid" || true
    kill "$openbox" "$xvfb" 2>/dev/null || true
    wait "$openbox" "$xvfb" 2>/dev/null || true
    openbox=""
    xvfb=""
    if [ "$done" != 1 ]; then
        echo "The driver stopped before its last picture at $size." >&2
        exit 1
    fi
}

mkdir -p docs/screenshots
shots 1280x800
shots 1920x1080 --sized-only
