#!/usr/bin/env bash
# completion.sh COMPLETION_FILE PROGRAM_DIR: what bash offers at each of a table of command
# lines, with the completion for corlex-price and the corlex-price of PROGRAM_DIR.
set -uo pipefail
source "$1"
PATH="$2:$PATH"
files=$(mktemp -d)
trap 'rm -rf "$files"' EXIT
touch "$files/acme.db" "$files/acme.csv"

# The words given, sorted, on one line.
sorted()
{
    (($# == 0)) && return
    printf '%s\n' "$@" | sort | paste -s -d ' '
}

# What bash offers for LINE (a trailing blank starts a new word).
complete_line()
{
    read -ra COMP_WORDS <<<"$1"
    [[ $1 == *' ' ]] && COMP_WORDS+=("")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMPREPLY=()
    _corlex_price
    sorted "${COMPREPLY[@]}"
}

failed=0
while IFS='|' read -r line expected; do
    [[ -z $line || $line == '#'* ]] && continue
    line=${line//FILES/$files}
    expected=${expected//FILES/$files}
    got=$(complete_line "$line")
    read -ra wanted <<<"$expected"
    want=$(sorted "${wanted[@]}")
    if [[ $got != "$want" ]]; then
        echo "FAIL: [$line] offers '$got', not '$want'"
        failed=1
    fi
done <<'CASES'
# The commands, from corlex-price --help
corlex-price |calc companies items journal --help --version
corlex-price c|calc companies
corlex-price --v|--version
# Options of the command given, and only of that one
corlex-price calc --m|--method --mode
corlex-price calc --decimals 2 --fi|--five-cents
corlex-price companies --su|--suppliers
corlex-price items --su|--supplier-price-tag --supplier-prices
# A flag before: the next word is an option again
corlex-price items --customer-prices --cu|--customer-price-tag --customer-prices
corlex-price journal list --|--company --format --help --timing
# Values the synopsis lists
corlex-price calc --mode |fixed inclusive increase reduce
corlex-price calc --method u|up
corlex-price calc --ending .9|.90 .95 .99
corlex-price items --format |csv json
# Free values: nothing to offer; a PATH: files
corlex-price calc --formula |
corlex-price items --company FILES/acme.d|FILES/acme.db
# Actions after the command
corlex-price journal |list revert show
corlex-price journal r|revert
corlex-price calc |
# Nothing for a command the program does not know
corlex-price bogus --|
CASES
exit "$failed"
