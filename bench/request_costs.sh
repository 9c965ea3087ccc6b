#!/usr/bin/env bash
# Instructions and peak memory of whole requests as a web server runs them: a fresh process per
# request, started in ROOT/cgi-bin with the CGI environment, on tile files made from GSHHG by the
# build's mkwdbtile. Instructions are counted by callgrind (the machine's noise does not reach
# them) and split by where they go:
#   start   everything outside the drawing and the encoding: loading and starting the program,
#           the setup file, the request, the picture and its palette, the exit
#   load    the tile store (loadTileStore)
#   setup   the rest of drawView: the background, the pen table, the mesh tables, the mode switch
#   draw    the map itself (drawWorldMap less the load)
#   encode  the GIF (gifEncode)
# Peak memory is the largest resident size of the request's process (GNU time).
# Also the requests that fail at once, one per program: their count is the start-up figure.
# Last, per resolution, the tile load against the bound it is held to: the wall time of the whole
# load against one read() of the file into fresh 4 KiB pages, each in a fresh process
# (bench/wdbtile_fresh, built with the benchmarks), medians of SAMPLES runs taken in turns.
# usage: bench/request_costs.sh BUILD_DIR [RESOLUTIONS] [SAMPLES]   (default "l i" and 21; c, l, i
#        from gmt-gshhg-low, h from gmt-gshhg-high, f from gmt-gshhg-full)
set -euo pipefail
build=$(cd "${1:?usage: $0 BUILD_DIR [RESOLUTIONS]}" && pwd)
resolutions=${2:-l i}
samples=${3:-21}
fresh=$build/bench/wdbtile_fresh
mkwdbtile=$build/tools/mkwdbtile/mkwdbtile
for f in "$build/zelworld/zelworld" "$build/zelglobe/zelglobe" "$build/zelflat/zelflat" "$mkwdbtile"; do
    [ -x "$f" ] || { echo "request_costs: $f is not built" >&2; exit 1; }
done
for t in valgrind callgrind_annotate /usr/bin/time; do
    command -v "$t" >/dev/null || { echo "request_costs: $t is missing (./zel bench installs it)" >&2; exit 1; }
done

root=$(mktemp -d "${TMPDIR:-/tmp}/zelinstructions-XXXXXX")
trap 'rm -rf "$root"' EXIT
mkdir -p "$root/cgi-bin" "$root/lib/conf" "$root/tmp" "$root/docs/pics" "$root/data"
printf 'TopDir %s\nTmpDir %s/tmp\nCgiDir %s/cgi-bin\nDocsDir %s/docs\nVornaDistribDir %s/data\n' \
    "$root" "$root" "$root" "$root" "$root" >"$root/lib/conf/SETUP.dat"
cd "$root/cgi-bin"

# request PROGRAM QUERY: runs the request once under callgrind (profile in $root/cg) and once
# under GNU time (peak resident kilobytes in $root/peak).
request() {
    env -i QV_INSTALL_ROOT="$root" PATH=/usr/bin:/bin REQUEST_METHOD=GET QUERY_STRING="$2" \
        valgrind --tool=callgrind --callgrind-out-file="$root/cg" "$1" >"$root/answer" 2>/dev/null || true
    env -i QV_INSTALL_ROOT="$root" PATH=/usr/bin:/bin REQUEST_METHOD=GET QUERY_STRING="$2" \
        /usr/bin/time -f %M -o "$root/peak" "$1" >/dev/null 2>&1 || true
}

# Inclusive instructions of each function named, in order, from the last profile (0 if absent).
inclusive() {
    callgrind_annotate --inclusive=yes --threshold=100 "$root/cg" 2>/dev/null | awk -v names="$*" '
        BEGIN { n = split(names, want, " ") }
        /PROGRAM TOTALS/ { gsub(",", "", $1); total = $1 }
        {
            for (k = 1; k <= n; k++)
                if (index($0, ":" want[k] "(") && !(k in got)) { v = $1; gsub(",", "", v); got[k] = v }
        }
        END { printf "%s", total; for (k = 1; k <= n; k++) printf " %s", (k in got) ? got[k] : 0; print "" }'
}

mi() { awk -v v="$1" 'BEGIN { printf "%.1f", v / 1e6 }'; }
median() { sort -n | awk '{ v[NR] = $1 } END { printf "%.3f", (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# The load against a read of the file into fresh 4 KiB pages, both in wall time, alternating which
# of the two a sample takes first.
load_ratio() {
    if [ ! -x "$fresh" ]; then
        echo "  (no $fresh: build with the benchmarks for the load against read())"
        return
    fi
    local k order out
    out=$(for ((k = 0; k < samples; k++)); do
        order=read-first
        [ $((k % 2)) -eq 1 ] && order=load-first
        "$fresh" "$root/data/WDBTILE" "$order" 0
    done)
    local load read
    load=$(awk '{ print $4 }' <<<"$out" | median)
    read=$(awk '{ print $1 }' <<<"$out" | median)
    printf '  load %s ms, read() into fresh 4 KiB pages %s ms: load/read %s (medians of %s)\n' \
        "$load" "$read" "$(awk -v l="$load" -v r="$read" 'BEGIN { printf "%.2f", l / r }')" "$samples"
}

printf 'requests that fail at once (instructions, M; peak memory, MiB)\n'
while read -r name prog query; do
    request "$build/$prog" "$query"
    read -r total _ <<<"$(inclusive main)"
    head -c 20 "$root/answer" | grep -q '^Status: 500' || { echo "request_costs: $name did not fail" >&2; exit 1; }
    printf '  %-34s %8s %8.1f\n' "$name" "$(mi "$total")" "$(awk 'END { print $1 / 1024 }' "$root/peak")"
done <<'FAILING'
zelworld?proj=plate&width=1        zelworld/zelworld proj=plate&width=1
zelglobe?map=nowhere               zelglobe/zelglobe map=nowhere
zelflat?map=nowhere                zelflat/zelflat map=nowhere
FAILING

for res in $resolutions; do
    if ! "$mkwdbtile" -r "$res" -o "$root/data/WDBTILE" >/dev/null 2>"$root/mkwdbtile.log"; then
        echo "request_costs: no tile file for resolution $res: $(tail -1 "$root/mkwdbtile.log")" >&2
        continue
    fi
    printf '\nresolution %s: WDBTILE of %s bytes (instructions, M; peak memory, MiB)\n' "$res" \
        "$(stat -c %s "$root/data/WDBTILE")"
    printf '  %-34s %7s %7s %7s %7s %7s %7s %7s\n' map total start load setup draw encode peak
    while read -r name query; do
        request "$build/zelworld/zelworld" "$query"
        head -c 23 "$root/answer" | grep -q '^Content-type: image/gif' ||
            { echo "request_costs: $name gave no picture" >&2; exit 1; }
        read -r total view map load enc <<<"$(inclusive drawView drawWorldMap loadTileStore gifEncode)"
        printf '  %-34s %7s %7s %7s %7s %7s %7s %7.1f\n' "$name" "$(mi "$total")" \
            "$(mi $((total - view - enc)))" "$(mi "$load")" "$(mi $((view - map)))" \
            "$(mi $((map - load)))" "$(mi "$enc")" "$(awk 'END { print $1 / 1024 }' "$root/peak")"
    done <<'MAPS'
plate-720x360-all-layers-no-grid   proj=plate&width=720&height=360&clat=0&clon=0&polit=yes&lakriv=yes&grid=0
ortho-400x400-30,0-all-grid-20     proj=ortho&width=400&height=400&clat=30&clon=0&polit=yes&lakriv=yes&grid=20
plate-4000x2000-all-layers-grid-20 proj=plate&width=4000&height=2000&clat=0&clon=0&polit=yes&lakriv=yes&grid=20
MAPS
    load_ratio
done
