#!/usr/bin/env bash
# make-manpage.sh PROGRAM DESCRIPTION INCLUDE OUTPUT [--commands]
# Makes one compressed manual page with help2man from the program's --help and --version,
# a one-line description and an include file of further sections. With --commands, each
# command the program's --help lists gets a subsection with that command's --help, so the
# page says all the command line does.
set -euo pipefail
program=$1 description=$2 include=$3 output=$4 commands=${5:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$include" "$work/include.h2m"
if [ "$commands" = --commands ]; then
    names=$("$program" --help | sed -n '/^Commands:/,/^$/s/^  \([a-z][a-z-]*\) .*/\1/p')
    if [ -z "$names" ]; then
        echo "make-manpage.sh: $program --help lists no commands" >&2
        exit 1
    fi
    {
        echo "[COMMANDS]"
        for name in $names; do
            echo ".SS \"$name\""
            echo ".nf"
            # Literal text: backslashes and minus signs as such, no line read as a request.
            "$program" "$name" --help | sed -e 's/\\/\\e/g' -e 's/-/\\-/g' -e "s/^\\([.']\\)/\\\\\\&\\1/"
            echo ".fi"
        done
    } >>"$work/include.h2m"
fi
help2man --no-info --section=1 --name="$description" --include="$work/include.h2m" \
    --output="$work/page.1" "$program"
gzip -9n -c "$work/page.1" >"$output.tmp"
mv "$output.tmp" "$output"
