#!/usr/bin/env bash
# lintian.sh PACKAGE_DIR: lintian on the one Debian package in PACKAGE_DIR; an error fails,
# warnings are shown.
set -uo pipefail
if ! command -v lintian >/dev/null 2>&1; then
    echo "Skipped: 'lintian' is not installed (scripts/install-deps.sh installs it)."
    exit 77
fi
shopt -s nullglob
debs=("$1"/*.deb)
if [ ${#debs[@]} -ne 1 ]; then
    if ! command -v dpkg-shlibdeps >/dev/null 2>&1; then
        echo "Skipped: no package was made (dpkg-shlibdeps is not installed)."
        exit 77
    fi
    echo "FAIL: ${#debs[@]} packages in $1, not one"
    exit 1
fi
lintian --fail-on error --display-level '>=warning' --tag-display-limit 0 "${debs[0]}"
