#!/usr/bin/env bash
# The STAC API's search against zelsearch's: whole processes as a web server starts them, their
# instructions counted by callgrind, on a simulated catalogue of about 1 M granules (1036 days).
# Each row is one selection asked both ways with the same page size: zelsearch's JSON page and
# zelstac's page of STAC Items (GeoJSON geometry, links, thumbnail), by GET and by POST, the first
# page and the page after a key (the last item of the first), and the ratio of zelstac's
# instructions to zelsearch's (the bound is 1.2), for pages of 10 to 10,000 (zelsearch's largest
# page is 2,000; beyond, its cost is drawn from its pages of 10 and 2,000). Last, the collections
# listing and the landing page, which read the catalogue's settings and no granule, against the
# same listing of zelsearch.
# Both programs must count the same matches.
# usage: bench/stac_costs.sh BUILD_DIR [DAYS]
# The programs are built in BUILD_DIR first (a new folder is configured in Release); the catalogue
# is made in a temporary folder unless ZEL_STAC_CATALOGUE names one made by that mkcatalogue.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:?usage: $0 BUILD_DIR [DAYS]}
days=${2:-1036}
command -v valgrind >/dev/null || { echo "stac_costs: valgrind is missing (./zel bench installs it)" >&2; exit 1; }
jobs=$(nproc 2>/dev/null || echo 2)
[ "$jobs" -gt 4 ] && jobs=4
if [ -f "$build/CMakeCache.txt" ]; then
    cmake -S "$top" -B "$build" >&2
else
    cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >&2
fi
cmake --build "$build" -j "$jobs" --target zelsearch zelstac mkcatalogue >&2
build=$(cd "$build" && pwd)
zelsearch=$build/zelsearch/zelsearch zelstac=$build/zelstac/zelstac
root=$(mktemp -d "${TMPDIR:-/tmp}/zelstac-costs-XXXXXX")
trap 'rm -rf "$root"' EXIT
mkdir -p "$root/cgi-bin" "$root/lib/conf" "$root/tmp" "$root/data"
cat=${ZEL_STAC_CATALOGUE:-$root/data/catalogue.sqlite}
if [ -z "${ZEL_STAC_CATALOGUE:-}" ]; then
    "$build/tools/mkcatalogue/mkcatalogue" -o "$cat" --simulate "$days" >&2
    sync
fi
printf 'TopDir %s\nCatalogueFile %s\n' "$root" "$cat" >"$root/lib/conf/SETUP.dat"
cd "$root/cgi-bin"

# run PROGRAM METHOD PATH QUERY [BODY]: the answer of one whole process in $root/tmp/answer and
# its instructions (millions) on stdout.
run() {
    local program=$1 method=$2 path=$3 query=$4 body=${5:-}
    printf '%s' "$body" >"$root/tmp/body"
    env -i QV_INSTALL_ROOT="$root" PATH=/usr/bin:/bin REQUEST_METHOD="$method" \
        QUERY_STRING="$query" PATH_INFO="$path" SCRIPT_NAME=/stac HTTP_HOST=127.0.0.1:8080 \
        CONTENT_TYPE=application/json CONTENT_LENGTH="${#body}" \
        valgrind --tool=callgrind --callgrind-out-file=/dev/null "$program" \
        <"$root/tmp/body" 2>"$root/tmp/err" >"$root/tmp/answer"
    awk '/Collected/ { printf "%.1f", $4 / 1e6 }' "$root/tmp/err"
}

# The answer's body as JSON, read by a small Python.
field() {
    tail -n +3 "$root/tmp/answer" | python3 -c "import json, sys; d = json.load(sys.stdin); print($1)"
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

# zelsearch_page QUERY LIMIT: zelsearch's instructions for the page of LIMIT; beyond its largest
# page (2000) the line through its pages of 10 and 2000, marked with a *, since its cost grows by
# the same amount with every granule of a whole page.
zelsearch_page() {
    local query=$1 limit=$2 small large
    if [ "$limit" -le 2000 ]; then
        run "$zelsearch" GET "" "$query&limit=$limit"
        return
    fi
    small=$(run "$zelsearch" GET "" "$query&limit=10")
    large=$(run "$zelsearch" GET "" "$query&limit=2000")
    awk -v a="$small" -v b="$large" -v n="$limit" 'BEGIN { printf "%.1f*", a + (b - a) * (n - 10) / 1990 }'
}

printf '%-44s %8s %12s %10s %6s %10s %6s %10s %6s\n' selection matches "zelsearch I" "GET I" ratio \
    "POST I" ratio "next I" ratio
while IFS='|' read -r what srect bbox time limit; do
    zquery="srect=$srect" squery="bbox=$bbox&limit=$limit" post="{\"bbox\":[$bbox],\"limit\":$limit"
    if [ -n "$time" ]; then
        zquery+="&start=${time%/*}&end=${time#*/}"
        squery+="&datetime=$time"
        post+=",\"datetime\":\"$time\""
    fi
    post+="}"
    zi=$(zelsearch_page "$zquery" "$limit")
    total=$(field 'd["total"]')
    gi=$(run "$zelstac" GET /search "$squery")
    matched=$(field 'd["numberMatched"]')
    [ "$matched" = "$total" ] || { echo "stac_costs: $what: numberMatched $matched, total $total" >&2; exit 1; }
    next=$(field 'next((l["href"].split("?", 1)[1] for l in d["links"] if l["rel"] == "next"), "")')
    pi=$(run "$zelstac" POST /search "" "$post")
    # The second page, where there is one, against zelsearch's same page by offset (within its
    # largest page, since a second page is most often not a whole one).
    ni=- nr=-
    if [ -n "$next" ] && [ "$limit" -le 2000 ]; then
        zi2=$(zelsearch_page "$zquery&offset=$limit" "$limit")
        ni=$(run "$zelstac" GET /search "$next")
        nr=$(ratio "$ni" "$zi2")
    fi
    printf '%-44s %8s %12s %10s %6s %10s %6s %10s %6s\n' "$what" "$total" "$zi" "$gi" \
        "$(ratio "$gi" "$zi")" "$pi" "$(ratio "$pi" "$zi")" "$ni" "$nr"
done <<'EOF'
10 x 10 degrees, whole time, 100 a page|3,42,13,52|3,42,13,52||100
10 x 10 degrees, whole time, 10 a page|3,42,13,52|3,42,13,52||10
10 x 10 degrees, whole time, 2000 a page|3,42,13,52|3,42,13,52||2000
10 x 10 degrees, whole time, 10000 a page|3,42,13,52|3,42,13,52||10000
10 x 10 degrees, one day, 100 a page|3,42,13,52|3,42,13,52|2025-01-06T00:00:00Z/2025-01-06T23:59:59Z|100
across 180 degrees, whole time, 100 a page|175,-10,-175,10|175,-10,-175,10||100
across 180 degrees, whole time, 2000 a page|175,-10,-175,10|175,-10,-175,10||2000
across 180 degrees, whole time, 10000 a page|175,-10,-175,10|175,-10,-175,10||10000
the whole globe, one day, 100 a page|-180,-90,180,90|-180,-90,180,90|2025-01-06T00:00:00Z/2025-01-06T23:59:59Z|100
EOF

zl=$(run "$zelsearch" GET "" "list=collections")
cl=$(run "$zelstac" GET /collections "")
ll=$(run "$zelstac" GET / "")
printf '\ncollections: zelsearch list=collections %s M, zelstac /collections %s M, landing page %s M\n' \
    "$zl" "$cl" "$ll"
