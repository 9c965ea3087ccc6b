#!/usr/bin/env bash
# The answers of a fixed table of zelworld requests on the real map data, one line each: the
# sha256 of the whole answer (header and GIF), its exit status and the query. Run it against two
# builds (an older commit's and the current one) and compare the outputs: a change to the drawing
# that must leave the pictures alone shows here as the first line that differs. The table covers
# both projections, odd and even sizes, whole and fractional zooms, centres on the poles and on
# +-180, every layer switch, the far side, grid steps from none to 90, and the ways of writing a
# whole-degree centre that the parameter reading takes (sign, blank, trailing text).
# usage: bench/zelworld_answers.sh BUILD_DIR [TILE_DIR]   (TILE_DIR default var/data)
#   e.g. bench/zelworld_answers.sh old-build >old; bench/zelworld_answers.sh build >new; diff old new
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:?usage: $0 BUILD_DIR [TILE_DIR]}" && pwd)
tiles=${2:-$top/var/data}
prog=$build/zelworld/zelworld
[ -x "$prog" ] || { echo "zelworld_answers: $prog is not built" >&2; exit 1; }
[ -f "$tiles/WDBTILE" ] || { echo "zelworld_answers: no $tiles/WDBTILE (./zel data makes it)" >&2; exit 1; }
tiles=$(cd "$tiles" && pwd)

root=$(mktemp -d "${TMPDIR:-/tmp}/zelanswers-XXXXXX")
trap 'rm -rf "$root"' EXIT
mkdir -p "$root/cgi-bin" "$root/lib/conf" "$root/tmp"
printf 'TopDir %s\nTmpDir %s/tmp\nCgiDir %s/cgi-bin\nVornaDistribDir %s\n' \
    "$root" "$root" "$root" "$tiles" >"$root/lib/conf/SETUP.dat"
cd "$root/cgi-bin"

answer() {
    local status=0
    env -i QV_INSTALL_ROOT="$root" PATH=/usr/bin:/bin REQUEST_METHOD=GET QUERY_STRING="$1" \
        "$prog" >"$root/answer" 2>/dev/null || status=$?
    # A failure page names the folders of the root, which is another one every run.
    [ "$status" -eq 0 ] || sed -i "s|$root|ROOT|g" "$root/answer"
    printf '%s %3d %s\n' "$(sha256sum <"$root/answer" | cut -c1-64)" "$status" "$1"
}

# Centres (lat,lon) and their layer, far-side and grid settings, each drawn at every size and zoom
# of its projection; the sizes and zooms differ by projection so that the table stays a few
# hundred requests.
centres="0,0 20,10 -35,-60 45,180 -10,-180 90,0 -90,180 89,179 -89,-1 60,-120 1,1 -1,-1"
options=("" "&lakriv=yes" "&polit=yes" "&lakriv=yes&polit=yes&trans=yes" "&trans=yes&grid=0"
    "&grid=7" "&grid=30&polit=yes" "&grid=90&trans=yes&lakriv=yes")
k=0
for proj in ortho plate; do
    if [ "$proj" = ortho ]; then sizes="400x300 301x401 1300x900"; else sizes="720x360 362x181 1301x901"; fi
    for size in $sizes; do
        for zoom in 1 2.5 7.3 20; do
            for c in $centres; do
                opt=${options[$((k % ${#options[@]}))]}
                k=$((k + 1))
                answer "proj=$proj&width=${size%x*}&height=${size#*x}&clat=${c%,*}&clon=${c#*,}&zoom=$zoom$opt"
            done
        done
    done
done
# Whole degrees written as the parameter reading takes them, and the ends of the ranges.
for c in "%2B20,%2010" "20abc,10.0" "20.000,+10" "%2020,10e3" "-0,-0" "90,180" "-90,-180"; do
    answer "proj=ortho&width=500&height=500&clat=${c%,*}&clon=${c#*,}&zoom=3&polit=yes&trans=yes"
    answer "proj=plate&width=720&height=360&clat=${c%,*}&clon=${c#*,}&zoom=2&lakriv=yes&grid=15"
done
# Refused requests give the same failure pages.
for q in "clat=91&clon=0" "clat=0&clon=181" "clat=-91&clon=0" "clon=0" "clat=0"; do
    answer "proj=ortho&width=40&height=30&$q"
done
