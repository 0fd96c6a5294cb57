#!/usr/bin/env bash
# Listing, change run and posting of a by-item run on demo companies, beside the floor
# (what SQLite itself needs to write the same rows, bench_post_floor), through the engine
# (bench_item_engine), through `corlex-price items` and, when built, through the by-item
# window (bench_item_window); then the by-company run (every customer's unit price, with
# history) through its engine beside its own floor (bench_company_engine), through
# `corlex-price companies` and through the by-company window. Each program runs on a
# fresh copy of the company, each by-item one just after the floor again. Prints one
# table per synchronous setting: seconds per step, posting / floor (the floor just
# before), peak resident memory and the ratio of the largest company to the smallest.
#
#   bash bench/item_speed.sh [BUILD_DIR]
#   bash bench/item_speed.sh --table RESULTS   # the tables of an earlier run's results.txt
#
# Environment: SIZES (default "10000 100000"), SYNCS (default "NORMAL FULL"),
# WORKDIR (default /tmp/gpc-item-speed; keeps the demo companies between runs),
# PROGRAMS (default "engine engine-journal cli window window-grid company-engine
# companies-cli company-window"; engine-journal: the engine posting through a journal,
# as the windows and the commands do; window-grid: the by-item window in grid mode).
set -euo pipefail

sizes=(${SIZES:-10000 100000})
syncs=(${SYNCS:-NORMAL FULL})
programs=(${PROGRAMS:-engine engine-journal cli window window-grid company-engine companies-cli company-window})

# The tables: for each program and size, seconds per step; the last column of each
# program is the ratio of the largest company to the smallest.
table() {
    awk -v sizes="${sizes[*]}" -v programs="${programs[*]}" -v syncs="${syncs[*]}" '
    { v[$1, $2, $3, $4] = $5 }
    function fmt(x) { return x == "" ? "-" : x }
    # The by-company programs are held against the floor of their own rows; the others
    # against the floor measured just before them (results of earlier runs: the first).
    function floorOf(sync, size, program) {
        if (program ~ /^compan/) return v[sync, size, "company-floor", "posting"]
        if (v[sync, size, program, "floor"] != "") return v[sync, size, program, "floor"]
        return v[sync, size, "floor", "posting"]
    }
    function ratio(a, b) { return (a == "" || b == "" || b == 0) ? "-" : sprintf("%.2f", a / b) }
    function row(label, kind, sync, program, step,    s, x, first, last) {
        printf "| %s |", label
        for (s = 1; s <= ns; ++s) {
            if (kind == "ratio") x = ratio(v[sync, S[s], program, step], floorOf(sync, S[s], program))
            else x = v[sync, S[s], program, step]
            if (s == 1) first = x
            last = x
            printf " %s |", fmt(x)
        }
        if (ns > 1) printf " %s |", (kind == "ratio" ? "-" : ratio(last, first))
        printf "\n"
    }
    END {
        ns = split(sizes, S, " "); np = split(programs, P, " "); nc = split(syncs, C, " ")
        names["engine"] = "engine"; names["engine-journal"] = "engine, journaled"
        names["cli"] = "corlex-price items"; names["window"] = "window"
        names["window-grid"] = "window, grid mode"
        names["company-engine"] = "by company, engine"; names["companies-cli"] = "corlex-price companies"
        names["company-window"] = "by-company window"
        for (c = 1; c <= nc; ++c) {
            sync = C[c]
            printf "\nsynchronous %s\n\n| |", sync
            for (s = 1; s <= ns; ++s) printf " %d items |", S[s]
            if (ns > 1) printf " %d / %d |", S[ns], S[1]
            printf "\n|---|"
            for (s = 1; s <= ns + (ns > 1); ++s) printf "---|"
            printf "\n"
            row("posting floor (s)", "", sync, "floor", "posting")
            row("posting floor, processor (s)", "", sync, "floor", "processor")
            row("by-company posting floor (s)", "", sync, "company-floor", "posting")
            for (p = 1; p <= np; ++p) {
                if (P[p] == "") continue
                n = names[P[p]]
                row(n ": listing (s)", "", sync, P[p], "listing")
                row(n ": change run (s)", "", sync, P[p], "change")
                row(n ": posting (s)", "", sync, P[p], "posting")
                if (P[p] !~ /^compan/) row(n ": floor just before (s)", "", sync, P[p], "floor")
                row(n ": posting / floor", "ratio", sync, P[p], "posting")
                row(n ": posting, processor (s)", "", sync, P[p], "processor")
                row(n ": peak memory (MB)", "", sync, P[p], "memory")
            }
        }
    }' "$1"
}

if [[ ${1:-} == --table ]]; then
    table "$2"
    exit 0
fi

build=$(realpath "${1:-build}")
work=${WORKDIR:-/tmp/gpc-item-speed}
mkdir -p "$work"
results="$work/results.txt"
: >"$results"

server="$build/refserver/corlex-server"
floor="$build/bench/bench_post_floor"
engine="$build/bench/bench_item_engine"
company_engine="$build/bench/bench_company_engine"
cli="$build/src/cli/corlex-price"
window="$build/bench/bench_item_window"
for p in "$server" "$floor" "$engine" "$company_engine" "$cli"; do
    [[ -x $p ]] || { echo "missing $p: build it first (cmake --build $build)" >&2; exit 1; }
done
[[ -x $window ]] || programs=("${programs[@]/*window*/}")

# record SYNC SIZE PROGRAM STEP VALUE
record() { echo "$*" >>"$results"; }

# The postings of the command lines are journaled: into a journal of the run's own, made
# anew for each program.
export CORLEX_JOURNAL="$work/journal.db"

fresh() { # a copy of the demo company that the next program may change
    rm -f "$work/run.db" "$work/run.db-wal" "$work/run.db-shm" "$work"/journal.db*
    cp "$1" "$work/run.db"
    # The copy on disk before the program starts: its write-back is not the program's work.
    sync
}

peak_mb() { awk -F': ' '/Maximum resident set size/ {printf "%.0f", $2 / 1024}' "$1"; }

for size in "${sizes[@]}"; do
    demo="$work/demo$size.db"
    [[ -f $demo ]] || "$server" init --demo --items "$size" --seed 1 "$demo" >/dev/null
    for sync in "${syncs[@]}"; do
        export CORLEX_SQLITE_SYNCHRONOUS=$sync
        echo "== $size items, synchronous $sync" >&2

        fresh "$demo"
        out=$("$floor" "$work/run.db")
        echo "   $out" >&2
        record "$sync" "$size" floor posting "$(awk '{print $2}' <<<"$out")"
        record "$sync" "$size" floor processor "$(awk '{print $5}' <<<"$out")"

        for program in "${programs[@]}"; do
            [[ -n $program ]] || continue
            if [[ $program != compan* ]]; then
                # The floor again, just before: this machine's speed drifts over a run, and
                # a ratio is fair only between neighbours.
                fresh "$demo"
                out=$("$floor" "$work/run.db")
                record "$sync" "$size" "$program" floor "$(awk '{print $2}' <<<"$out")"
            fi
            fresh "$demo"
            case $program in
            engine | engine-journal)
                journal=$([[ $program == engine-journal ]] && echo "--journal-file $CORLEX_JOURNAL" || true)
                /usr/bin/time -v -o "$work/time.txt" "$engine" "$work/run.db" $journal >"$work/out.txt"
                awk '$1 == "listing" || $1 == "change" || $1 == "posting" {print $1, $2}
                     $1 == "posting" {print "processor", $5}' "$work/out.txt" ;;
            company-engine)
                /usr/bin/time -v -o "$work/time.txt" "$company_engine" "$work/run.db" >"$work/out.txt"
                awk '($1 == "listing" || $1 == "change" || $1 == "posting") && $2 != "/" {print $1, $2}' \
                    "$work/out.txt"
                record "$sync" "$size" company-floor posting "$(awk '$1 == "floor" {print $2}' "$work/out.txt")" ;;
            window | window-grid | company-window)
                mode=$([[ $program == window-grid ]] && echo --grid-mode || true)
                [[ $program == company-window ]] && mode=--by-company
                /usr/bin/time -v -o "$work/time.txt" "$window" "$work/run.db" $mode >"$work/out.txt" 2>/dev/null
                awk '$1 == "listing" || $1 == "change" || $1 == "posting" {print $1, $2}
                     $1 == "posting" {print "processor", $5}' "$work/out.txt" ;;
            cli)
                /usr/bin/time -v -o "$work/time.txt" "$cli" items --company "$work/run.db" \
                    --customer-prices --supplier-prices \
                    --fields ref-price,ref-cost,min-price,max-price,min-cost,max-cost,cust-price,cust-disc,supp-price \
                    --disc 5% --formula 10% --decimals 2 --history --post --timing \
                    >/dev/null 2>"$work/out.txt"
                awk 'NF == 2 && ($1 == "listing" || $1 == "change" || $1 == "posting") {print $1, $2}' \
                    "$work/out.txt" ;;
            companies-cli)
                /usr/bin/time -v -o "$work/time.txt" "$cli" companies --company "$work/run.db" \
                    --formula 10% --decimals 2 --history --post --timing >/dev/null 2>"$work/out.txt"
                awk 'NF == 2 && ($1 == "listing" || $1 == "change" || $1 == "posting") {print $1, $2}' \
                    "$work/out.txt" ;;
            esac >"$work/steps.txt"
            while read -r step seconds; do
                record "$sync" "$size" "$program" "$step" "$seconds"
            done <"$work/steps.txt"
            record "$sync" "$size" "$program" memory "$(peak_mb "$work/time.txt")"
            echo "   $program: $(tr '\n' ' ' <"$work/steps.txt")peak $(peak_mb "$work/time.txt") MB" >&2
        done
    done
done
rm -f "$work/run.db" "$work/run.db-wal" "$work/run.db-shm"

table "$results"
