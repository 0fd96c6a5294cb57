#!/usr/bin/env bash
# versions.sh VERSION PROGRAM...: every program answers --version with "NAME VERSION" and
# exit status 0, without a display; the desktop program's embedded file version (the
# About box and the status bar read it) is the same.
set -euo pipefail
expected=$1
shift
failed=0
for program in "$@"; do
    name=$(basename "$program")
    status=0
    output=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$program" --version 2>&1) || status=$?
    if [ "$status" -ne 0 ] || [ "$output" != "$name $expected" ]; then
        echo "FAIL: $name --version gave '$output' (exit status $status), not '$name $expected'"
        failed=1
    else
        echo "ok: $output"
    fi
    if [ "$name" = corlex-price-change ]; then
        embedded=$(grep -a -o 'FileVersion=[0-9.]*' "$program" | head -n 1)
        if [ "$embedded" != "FileVersion=$expected" ]; then
            echo "FAIL: $name embeds '$embedded', not 'FileVersion=$expected'"
            failed=1
        fi
    fi
done
exit "$failed"
