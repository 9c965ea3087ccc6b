#!/usr/bin/env bash
# Makes the README's pictures in docs/readme/: a zelworld globe, in lines and filled, and a flat
# map, and zelflat and zelglobe answers with marks on the base pictures, all from the default
# data (./zel data makes var/data/WDBTILE and var/docs/pics/). The programs run as a web server
# runs them, in a scratch installation root of their own.
# usage: tools/mkbasepics/readme-pictures.sh [BUILD_DIR]   (default build-release)
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$top/build-release}" && pwd)
out=$top/docs/readme
for f in "$top/var/data/WDBTILE" "$top/var/docs/pics/world" "$top/var/docs/pics/globe.gd"; do
    [ -f "$f" ] || { echo "readme-pictures: $f is missing; run ./zel data" >&2; exit 1; }
done

root=$(mktemp -d "${TMPDIR:-/tmp}/readme-pictures-XXXXXX")
trap 'rm -rf "$root"' EXIT
mkdir -p "$root"/{cgi-bin,lib/conf,docs/pics,tmp} "$out"
for p in zelworld/zelworld zelflat/zelflat zelglobe/zelglobe; do
    [ -x "$build/$p" ] || { echo "readme-pictures: $build/$p is not built" >&2; exit 1; }
    cp "$build/$p" "$root/cgi-bin/"
done
cp "$top"/var/docs/pics/{world,globe,globe.gd} "$root/docs/pics/"
cat >"$root/lib/conf/SETUP.dat" <<SETUP
TopDir $root
TmpDir $root/tmp
DocsDir $root/docs
LibDir $root/lib
CgiDir $root/cgi-bin
VornaDistribDir $top/var/data
SETUP

# picture <file> <program> <query>: the answer's GIF, after its 25-byte header, into docs/readme.
picture() {
    local answer=$root/tmp/answer
    (cd "$root/cgi-bin" && env -i QV_INSTALL_ROOT="$root" PATH=/usr/bin:/bin REQUEST_METHOD=GET \
        QUERY_STRING="$3" "./$2" >"$answer") || true
    if [ "$(head -c 25 "$answer")" != "Content-type: image/gif" ]; then
        echo "readme-pictures: $2 did not answer '$3' with a picture:" >&2
        sed -n '1,8p' "$answer" >&2
        exit 1
    fi
    tail -c +26 "$answer" >"$out/$1.tmp" && mv "$out/$1.tmp" "$out/$1"
    echo "readme-pictures: docs/readme/$1"
}

globe='map=globe&projection=ortho&radius=249&centerlat=20&centerlon=10&width=500&height=500'
picture zelworld-globe.gif zelworld \
    'proj=ortho&width=320&height=320&clat=20&clon=10&zoom=1&polit=yes&lakriv=yes&grid=30'
picture zelworld-filled.gif zelworld \
    'proj=ortho&width=320&height=320&clat=20&clon=10&zoom=1&polit=yes&lakriv=yes&grid=30&style=filled'
picture zelworld-flat.gif zelworld \
    'proj=plate&width=480&height=240&clat=0&clon=0&zoom=1&polit=yes&grid=30'
picture zelflat-marks.gif zelflat \
    'map=world&grid=full&srect=-10,35,30,60&srect=170,-10,-170,-30&spoint=-74.0,40.7&gmark=18.47,-34.36&gmark=-5.35,36.11&gmark=151.2,-33.9'
picture zelglobe-marks.gif zelglobe \
    "$globe&srect=-10,35,30,60&spoint=31.2,30.0&gmark=18.47,-34.36&gmark=-5.35,36.11&gmark=39.3,-6.8"
