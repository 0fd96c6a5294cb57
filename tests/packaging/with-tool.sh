#!/usr/bin/env bash
# with-tool.sh TOOL ARGS...: runs TOOL, or skips the test (exit status 77) when it is not
# installed; scripts/install-deps.sh installs every tool the tests use.
set -euo pipefail
if ! command -v "$1" >/dev/null 2>&1; then
    echo "Skipped: '$1' is not installed (scripts/install-deps.sh installs it)."
    exit 77
fi
exec "$@"
