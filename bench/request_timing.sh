#!/usr/bin/env bash
# Times whole zelworld requests as a web server runs them: a fresh process per request, started
# in ROOT/cgi-bin with the CGI environment, against a synthetic WDBTILE of about a million points.
# Prints the median wall time per request for a few typical maps.
# usage: bench/request_timing.sh BUILD_DIR [RUNS]
set -euo pipefail
me=request_timing
. "$(cd "$(dirname "$0")" && pwd)/timing.lib"
build=$(cd "${1:?usage: $0 BUILD_DIR [RUNS]}" && pwd)
runs=${2:-30}
prog=$build/zelworld/zelworld
gen=$build/bench/wdbtile_gen
for f in "$prog" "$gen"; do
    [ -x "$f" ] || { echo "request_timing: $f is not built" >&2; exit 1; }
done

root=$(mktemp -d "${TMPDIR:-/tmp}/zeltiming-XXXXXX")
trap 'rm -rf "$root"' EXIT
mkdir -p "$root/cgi-bin" "$root/lib/conf" "$root/tmp" "$root/data"
cat > "$root/lib/conf/SETUP.dat" <<SETUP
TopDir $root
TmpDir $root/tmp
CgiDir $root/cgi-bin
VornaDistribDir $root/data
SETUP
"$gen" "$root/data/WDBTILE" 1000000
cd "$root/cgi-bin"


printf '%-58s %10s\n' "map ($runs requests each)" "median ms"
while read -r name query; do
    [ -n "$name" ] || continue
    m=$(for ((k = 0; k < runs; k++)); do run_once "$query"; done | median_ms)
    printf '%-58s %10s\n' "$name" "$m"
done <<'MAPS'
globe-400x400-zoom1          proj=ortho&width=400&height=400&clat=20&clon=10&grid=20
globe-600x600-zoom4-all      proj=ortho&width=600&height=600&clat=48&clon=10&zoom=4&polit=yes&lakriv=yes&grid=10
globe-400x400-transparent    proj=ortho&width=400&height=400&clat=-30&clon=140&trans=yes&polit=yes
flat-720x360-zoom1           proj=plate&width=720&height=360&clat=0&clon=0&grid=30
flat-1000x500-zoom8-all      proj=plate&width=1000&height=500&clat=40&clon=-100&zoom=8&polit=yes&lakriv=yes
MAPS
