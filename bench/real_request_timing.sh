#!/usr/bin/env bash
# Times whole zelworld requests on the real map data, as a web server runs them: a fresh process
# per request, started in ROOT/cgi-bin with the CGI environment, reading the WDBTILE that
# ./zel data makes. Prints the median wall time of a flat map and a globe at zoom 1 and 10, and
# the share of it spent loading the tile file. The load is measured as the difference between a
# 1 x 1 picture drawn with the real file and one drawn with a file of empty tiles: the same
# process start, setup and request, nearly nothing drawn, only the load differs. The two are run
# in turns, one of each per round, and the load is the median of the rounds' differences, so a
# slow spell of the machine falls on both alike.
# usage: bench/real_request_timing.sh BUILD_DIR [RUNS] [TILE_DIR]   (TILE_DIR default var/data)
set -euo pipefail
me=real_request_timing
. "$(cd "$(dirname "$0")" && pwd)/timing.lib"
top=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:?usage: $0 BUILD_DIR [RUNS] [TILE_DIR]}" && pwd)
runs=${2:-30}
tiles=${3:-$top/var/data}
prog=$build/zelworld/zelworld
[ -x "$prog" ] || { echo "real_request_timing: $prog is not built" >&2; exit 1; }
if [ ! -f "$tiles/WDBTILE" ]; then
    echo "real_request_timing: no $tiles/WDBTILE (./zel data makes it); nothing timed" >&2
    exit 0
fi
tiles=$(cd "$tiles" && pwd)

root=$(mktemp -d "${TMPDIR:-/tmp}/zelrealtiming-XXXXXX")
empty=$root/empty-root
trap 'rm -rf "$root"' EXIT
# Two installation roots that differ only in the tile file their setup names.
for r in "$root" "$empty"; do
    mkdir -p "$r/cgi-bin" "$r/lib/conf" "$r/tmp"
done
mkdir -p "$empty/data"
head -c 648 /dev/zero >"$empty/data/WDBTILE" # a tile index with every tile empty
for r in "$root:$tiles" "$empty:$empty/data"; do
    printf 'TopDir %s\nTmpDir %s/tmp\nCgiDir %s/cgi-bin\nVornaDistribDir %s\n' \
        "${r%%:*}" "${r%%:*}" "${r%%:*}" "${r#*:}" >"${r%%:*}/lib/conf/SETUP.dat"
done

# in_root ROOT QUERY: one request's microseconds in that root.
in_root() { (root=$1 && cd "$1/cgi-bin" && run_once "$2"); }

median_of() { for ((k = 0; k < runs; k++)); do in_root "$root" "$1"; done | median_ms; }

tiny='proj=plate&width=1&height=1&clat=0&clon=0&zoom=1'
pairs=$(for ((k = 0; k < runs; k++)); do
    echo "$(in_root "$empty" "$tiny") $(in_root "$root" "$tiny")"
done)
tiny_empty=$(awk '{ print $1 }' <<<"$pairs" | median_ms)
tiny_real=$(awk '{ print $2 }' <<<"$pairs" | median_ms)
load=$(awk '{ print $2 - $1 }' <<<"$pairs" | median_ms)
printf 'tile file %s (%s bytes), %s requests per median\n' "$tiles/WDBTILE" \
    "$(stat -c %s "$tiles/WDBTILE")" "$runs"
printf 'load: 1x1 request %s ms with the file, %s ms with empty tiles, taken in turns: %s ms\n\n' \
    "$tiny_real" "$tiny_empty" "$load"
printf '%-28s %10s %10s\n' "map" "median ms" "load share"
while read -r name query; do
    [ -n "$name" ] || continue
    m=$(median_of "$query")
    share=$(awk -v l="$load" -v m="$m" 'BEGIN { printf "%.0f%%", 100 * l / m }')
    printf '%-28s %10s %10s\n' "$name" "$m" "$share"
done <<'MAPS'
flat-720x360-zoom1     proj=plate&width=720&height=360&clat=0&clon=0&zoom=1&polit=yes&lakriv=yes&grid=30
flat-720x360-zoom10    proj=plate&width=720&height=360&clat=45&clon=10&zoom=10&polit=yes&lakriv=yes&grid=30
globe-400x400-zoom1    proj=ortho&width=400&height=400&clat=20&clon=10&zoom=1&polit=yes&lakriv=yes&grid=30
globe-400x400-zoom10   proj=ortho&width=400&height=400&clat=45&clon=10&zoom=10&polit=yes&lakriv=yes&grid=30
MAPS
