#!/usr/bin/env bash
# The granule search at three sizes of simulated catalogue (about 10 k, 100 k and 1 M granules):
# the time mkcatalogue takes to build each, then whole zelsearch processes (started as a web server
# starts them) for a 10 x 10 degree rectangle over the whole time range, side by side with the same
# search through an SQLite R*Tree of bounding boxes with the same exact test (bench/catrtree).
# Prints build seconds, median wall milliseconds per request (hyperfine), and, with valgrind, the
# instructions of one whole process of each. Both searches must give the same answer. A last pair
# of columns shows zelsearch for the same rectangle over one day (2025-01-06), whose matches do not
# grow with the catalogue. The last two columns are the yardstick: a whole sqlite3 process answering
# only the bounding-box part of the same search through the R*Tree (its candidates, with no exact
# test).
# usage: bench/search_timing.sh BUILD_DIR [RUNS]
# The programs it runs are built in BUILD_DIR first, its messages on stderr: a new folder is
# configured in Release, one configured before keeps its settings. RUNS, the processes behind
# each median, is 51 unless given.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:?usage: $0 BUILD_DIR [RUNS]}
runs=${2:-51}
for tool in hyperfine sqlite3; do
    command -v "$tool" >/dev/null || { echo "search_timing: $tool is missing" >&2; exit 1; }
done
hyperfine=$(command -v hyperfine)
jobs=$(nproc 2>/dev/null || echo 2)
[ "$jobs" -gt 4 ] && jobs=4
if [ -f "$build/CMakeCache.txt" ]; then
    cmake -S "$top" -B "$build" >&2
else
    cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >&2
fi
cmake --build "$build" -j "$jobs" --target zelsearch mkcatalogue catrtree >&2
build=$(cd "$build" && pwd)
zelsearch=$build/zelsearch/zelsearch mkcatalogue=$build/tools/mkcatalogue/mkcatalogue
catrtree=$build/bench/catrtree
root=$(mktemp -d "${TMPDIR:-/tmp}/zelsearch-timing-XXXXXX")
trap 'rm -rf "$root"' EXIT
mkdir -p "$root/cgi-bin" "$root/lib/conf" "$root/tmp" "$root/data"
rect=3,42,13,52

. "$top/bench/search.lib"

printf '%-6s %9s %8s %8s | %12s %10s %6s | %12s %10s | %8s %8s %9s | %8s %9s\n' days granules \
    "build s" matches "zelsearch ms" "R*Tree ms" ratio "zelsearch I" "R*Tree I" "day: n" ms I \
    "bbox: n" I
for days in ${ZEL_SEARCH_DAYS:-10 104 1036}; do
    cat=$root/data/catalogue-$days.sqlite
    t0=$EPOCHREALTIME
    "$mkcatalogue" -o "$cat" --simulate "$days"
    t1=$EPOCHREALTIME
    secs=$(awk -v a="${t0/./}" -v b="${t1/./}" 'BEGIN { printf "%.1f", (b - a) / 1e6 }')
    cp "$cat" "$cat.rtree"
    "$catrtree" build "$cat.rtree"
    # The two files written out first, so that their writing back does not run under the timings.
    sync
    printf 'TopDir %s\nCatalogueFile %s\n' "$root" "$cat" >"$root/lib/conf/SETUP.dat"
    cd "$root/cgi-bin"
    search=(env -i QV_INSTALL_ROOT="$root" PATH=/usr/bin:/bin REQUEST_METHOD=GET
        QUERY_STRING="srect=$rect" "$zelsearch")
    rtree=("$catrtree" search "$cat.rtree" "$rect")
    "${search[@]}" | tail -n +3 >"$root/tmp/a"
    "${rtree[@]}" 2>/dev/null | tail -n +3 >"$root/tmp/b"
    cmp -s "$root/tmp/a" "$root/tmp/b" || { echo "search_timing: the answers differ" >&2; exit 1; }
    matches=$(sed 's/^{"total":\([0-9]*\).*/\1/' "$root/tmp/a")
    granules=$(sqlite3 "$cat" "SELECT value FROM catalogue_meta WHERE key = 'count'")
    ms=$(median_ms "$runs" "${search[@]}")
    rms=$(median_ms "$runs" "${rtree[@]}")
    ratio=$(awk -v a="$ms" -v b="$rms" 'BEGIN { printf "%.1f", b / a }')
    day=(env -i QV_INSTALL_ROOT="$root" PATH=/usr/bin:/bin REQUEST_METHOD=GET
        QUERY_STRING="srect=$rect&start=2025-01-06&end=2025-01-06T23:59:59Z" "$zelsearch")
    "${day[@]}" >"$root/tmp/a"
    dayn=$(tail -n +3 "$root/tmp/a" | sed 's/^{"total":\([0-9]*\).*/\1/')
    dms=$(median_ms "$runs" "${day[@]}")
    IFS=, read -r w s e n <<<"$rect"
    bbox=(sqlite3 "$cat.rtree" "SELECT count(*) FROM bbox WHERE w <= $e AND e >= $w AND s <= $n AND n >= $s")
    bboxn=$("${bbox[@]}")
    printf '%-6s %9s %8s %8s | %12s %10s %6s | %12s %10s | %8s %8s %9s | %8s %9s\n' "$days" \
        "$granules" "$secs" "$matches" "$ms" "$rms" "$ratio" "$(instructions "${search[@]}")" \
        "$(instructions "${rtree[@]}")" "$dayn" "$dms" "$(instructions "${day[@]}")" "$bboxn" \
        "$(instructions "${bbox[@]}")"
    rm -f "$cat" "$cat.rtree"
done
