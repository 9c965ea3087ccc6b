#!/usr/bin/env bash
# The answers of a fixed table of zelworld requests on the real map data, one line each: the
# sha256 of the whole answer (header and GIF, or the failure page with its root's folders named
# ROOT), its exit status and the query. Given a second build (an older commit's), both answer the
# table and the lines that differ are printed; the status is 1 when any do. A change to the
# drawing that must leave the pictures alone is checked so, byte for byte. The table covers both
# projections, odd and even sizes, whole and fractional zooms, centres on the poles and on +-180,
# every layer switch, the far side, grid steps from none to 90, the ways of writing a whole-degree
# centre that the parameter reading takes (sign, blank, trailing text, a zero fraction) and the
# refused centres.
# usage: bench/zelworld_answers.sh BUILD_DIR [BASE_BUILD_DIR] [TILE_DIR]   (TILE_DIR default
#        var/data; without a tile file there nothing is compared)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
usage="usage: $0 BUILD_DIR [BASE_BUILD_DIR] [TILE_DIR]"
build=$(cd "${1:?$usage}" && pwd)
base=
tiles=$top/var/data
if [ $# -ge 3 ]; then
    base=$(cd "$2" && pwd)
    tiles=$3
elif [ $# -eq 2 ]; then
    if [ -f "$2/WDBTILE" ]; then tiles=$2; else base=$(cd "$2" && pwd); fi
fi
for b in "$build" $base; do
    [ -x "$b/zelworld/zelworld" ] || { echo "zelworld_answers: $b/zelworld/zelworld is not built" >&2; exit 1; }
done
if [ ! -f "$tiles/WDBTILE" ]; then
    echo "zelworld_answers: no $tiles/WDBTILE (./zel data makes it); nothing compared" >&2
    exit 0
fi
tiles=$(cd "$tiles" && pwd)

root=$(mktemp -d "${TMPDIR:-/tmp}/zelanswers-XXXXXX")
trap 'rm -rf "$root"' EXIT
mkdir -p "$root/cgi-bin" "$root/lib/conf" "$root/tmp"
printf 'TopDir %s\nTmpDir %s/tmp\nCgiDir %s/cgi-bin\nVornaDistribDir %s\n' \
    "$root" "$root" "$root" "$tiles" >"$root/lib/conf/SETUP.dat"
cd "$root/cgi-bin"

# answer QUERY: the line of one request, answered by $prog.
answer() {
    local status=0
    env -i QV_INSTALL_ROOT="$root" PATH=/usr/bin:/bin REQUEST_METHOD=GET QUERY_STRING="$1" \
        "$prog" >"$root/answer" 2>/dev/null || status=$?
    # A failure page names the folders of the root, which is another one every run.
    [ "$status" -eq 0 ] || sed -i "s|$root|ROOT|g" "$root/answer"
    printf '%s %3d %s\n' "$(sha256sum <"$root/answer" | cut -c1-64)" "$status" "$1"
}

# The whole table, answered by $prog.
table() {
    # Centres (lat,lon) with layer, far-side and grid settings in turn, each drawn at every size
    # and zoom of its projection; a few hundred requests in all.
    local centres options k proj sizes size zoom c opt q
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
}

prog=$build/zelworld/zelworld
if [ -z "$base" ]; then
    table
    exit 0
fi
table >"$root/new"
prog=$base/zelworld/zelworld
table >"$root/base"
total=$(wc -l <"$root/new")
if cmp -s "$root/base" "$root/new"; then
    echo "zelworld_answers: all $total answers of $build are those of $base"
    exit 0
fi
echo "zelworld_answers: answers that differ from $base (<) in $build (>):"
diff "$root/base" "$root/new" | grep '^[<>]' || true
exit 1
