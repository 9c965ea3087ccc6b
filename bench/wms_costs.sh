#!/usr/bin/env bash
# Instructions (callgrind, whole processes as a web server runs them: a fresh process per request,
# started in ROOT/cgi-bin with the CGI environment) of the map service's GetMap against the equal
# zelworld request: the same layers over the same area at the same size, on the tile file made
# from GSHHG by the build's mkwdbtile. The service may cost at most 1.2 times zelworld's.
#   tile    256 × 256 pixels at zelworld's zoom 4 (0.354° a pixel) on 40° N, 10° E: the size and
#           scale of a web map's tile
#   world   the whole world at 1024 × 512
# each in GIF (zelworld's only format) and, for the service, also in PNG; the lines alone and,
# with zelworld's style=filled, land and sea under them.
# usage: bench/wms_costs.sh BUILD_DIR [RESOLUTION]   (default l; c, l, i from gmt-gshhg-low)
set -euo pipefail
build=$(cd "${1:?usage: $0 BUILD_DIR [RESOLUTION]}" && pwd)
res=${2:-l}
zelworld=$build/zelworld/zelworld
zelwms=$build/zelwms/zelwms
mkwdbtile=$build/tools/mkwdbtile/mkwdbtile
for f in "$zelworld" "$zelwms" "$mkwdbtile"; do
    [ -x "$f" ] || { echo "wms_costs: $f is not built" >&2; exit 1; }
done
command -v valgrind >/dev/null ||
    { echo "wms_costs: valgrind is missing (./zel bench installs it)" >&2; exit 1; }

root=$(mktemp -d "${TMPDIR:-/tmp}/zelwmscosts-XXXXXX")
trap 'rm -rf "$root"' EXIT
mkdir -p "$root/cgi-bin" "$root/lib/conf" "$root/tmp" "$root/docs" "$root/data"
cat >"$root/lib/conf/SETUP.dat" <<SETUP
TopDir $root
TmpDir $root/tmp
CgiDir $root/cgi-bin
DocsDir $root/docs
VornaDistribDir $root/data
VornaDataDir $root/data
MaxPixels 4000000
CatalogueFile $root/data/catalogue.sqlite
SETUP
"$mkwdbtile" -r "$res" -o "$root/data/WDBTILE" >/dev/null 2>"$root/mkwdbtile.log" ||
    { echo "wms_costs: no map data of resolution $res: $(tail -1 "$root/mkwdbtile.log")" >&2
      exit 1; }
cd "$root/cgi-bin"

# instructions PROGRAM QUERY TYPE: the instructions of one whole request (the process's total);
# fails unless the answer is a picture of TYPE.
instructions() {
    env -i QV_INSTALL_ROOT="$root" PATH=/usr/bin:/bin REQUEST_METHOD=GET QUERY_STRING="$2" \
        SERVER_NAME=127.0.0.1 SERVER_PORT=80 SCRIPT_NAME=/cgi-bin/zelwms \
        valgrind --tool=callgrind --callgrind-out-file="$root/cg" "$1" \
        >"$root/answer" 2>/dev/null || true
    grep -a -m1 -qi "^Content-type: $3" "$root/answer" ||
        { echo "wms_costs: $1?$2 gave no $3: $(head -c 300 "$root/answer")" >&2; exit 1; }
    awk '/^summary:/ { print $2 }' "$root/cg"
}
mi() { awk -v v="$1" 'BEGIN { printf "%.1f", v / 1e6 }'; }

# The tile's box: zelworld's plate map at zoom 1 is 2 × radius pixels for 360°, the radius being
# width / 2 - 1 for a square picture, and a zoom multiplies it.
tile=$(awk 'BEGIN {
    zoom = 4; size = 256; clat = 40; clon = 10
    step = 360 / (2 * (size / 2 - 1) * zoom); half = size / 2 * step
    printf "%.10g,%.10g,%.10g,%.10g", clon - half, clat - half, clon + half, clat + half }')
lines=coastlines,lakes_rivers,boundaries
world_box=-180,-90,180,90

printf 'resolution %s: WDBTILE of %s bytes; instructions, M\n' "$res" \
    "$(stat -c %s "$root/data/WDBTILE")"
printf '  %-26s %9s %9s %7s %9s %7s\n' request zelworld 'wms gif' ratio 'wms png' ratio
while read -r name world wms; do
    base=$(instructions "$zelworld" "$world" image/gif)
    gif=$(instructions "$zelwms" "$wms&FORMAT=image/gif" image/gif)
    png=$(instructions "$zelwms" "$wms&FORMAT=image/png" image/png)
    printf '  %-26s %9s %9s %7s %9s %7s\n' "$name" "$(mi "$base")" "$(mi "$gif")" \
        "$(awk -v a="$gif" -v b="$base" 'BEGIN { printf "%.3f", a / b }')" "$(mi "$png")" \
        "$(awk -v a="$png" -v b="$base" 'BEGIN { printf "%.3f", a / b }')"
done <<REQUESTS
tile-256x256-lines         proj=plate&width=256&height=256&clat=40&clon=10&zoom=4&polit=yes&lakriv=yes&grid=0 SERVICE=WMS&VERSION=1.3.0&REQUEST=GetMap&LAYERS=$lines&STYLES=&CRS=CRS:84&BBOX=$tile&WIDTH=256&HEIGHT=256
world-1024x512-lines       proj=plate&width=1024&height=512&clat=0&clon=0&polit=yes&lakriv=yes&grid=0 SERVICE=WMS&VERSION=1.3.0&REQUEST=GetMap&LAYERS=$lines&STYLES=&CRS=CRS:84&BBOX=$world_box&WIDTH=1024&HEIGHT=512
tile-256x256-filled        proj=plate&width=256&height=256&clat=40&clon=10&zoom=4&polit=yes&lakriv=yes&grid=0&style=filled SERVICE=WMS&VERSION=1.3.0&REQUEST=GetMap&LAYERS=land,$lines&STYLES=&CRS=CRS:84&BBOX=$tile&WIDTH=256&HEIGHT=256
world-1024x512-filled      proj=plate&width=1024&height=512&clat=0&clon=0&polit=yes&lakriv=yes&grid=0&style=filled SERVICE=WMS&VERSION=1.3.0&REQUEST=GetMap&LAYERS=land,$lines&STYLES=&CRS=CRS:84&BBOX=$world_box&WIDTH=1024&HEIGHT=512
REQUESTS
