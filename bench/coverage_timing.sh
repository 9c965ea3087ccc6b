#!/usr/bin/env bash
# The coverage answer (zelsearch's coverage=LEVEL) against the plain search, on a simulated
# catalogue of about 1 M granules (1036 days, or ZEL_SEARCH_DAYS): a 10 x 10 degree rectangle and
# the whole globe, each over the whole time range, searched plainly (a page of 100), newest first,
# and counted per trixel at levels 3 and 6. Prints, for each, the matches, the answer's bytes, the
# median wall milliseconds of whole processes (hyperfine) and, with valgrind, the instructions of
# one. A coverage answer's total must be the plain search's.
# usage: bench/coverage_timing.sh BUILD_DIR [RUNS]   (zelsearch and mkcatalogue built in BUILD_DIR)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:?usage: $0 BUILD_DIR [RUNS]}" && pwd)
runs=${2:-21}
zelsearch=$build/zelsearch/zelsearch mkcatalogue=$build/tools/mkcatalogue/mkcatalogue
for f in "$zelsearch" "$mkcatalogue"; do
    [ -x "$f" ] || { echo "coverage_timing: $f is not built" >&2; exit 1; }
done
hyperfine=$(command -v hyperfine) || { echo "coverage_timing: hyperfine is missing" >&2; exit 1; }
root=$(mktemp -d "${TMPDIR:-/tmp}/zelsearch-coverage-XXXXXX")
trap 'rm -rf "$root"' EXIT
mkdir -p "$root/cgi-bin" "$root/lib/conf" "$root/tmp" "$root/data"
. "$top/bench/search.lib"

cat=$root/data/catalogue.sqlite
"$mkcatalogue" -o "$cat" --simulate "${ZEL_SEARCH_DAYS:-1036}"
sync
printf 'TopDir %s\nCatalogueFile %s\n' "$root" "$cat" >"$root/lib/conf/SETUP.dat"
cd "$root/cgi-bin"
printf '%-22s %-12s %9s %10s %8s %10s\n' selection answer matches bytes ms I
for sel in 3,42,13,52 -180,-90,180,90; do
    plain=
    for extra in "" "&order=newest" "&coverage=3" "&coverage=6"; do
        request=(env -i QV_INSTALL_ROOT="$root" PATH=/usr/bin:/bin REQUEST_METHOD=GET
            QUERY_STRING="srect=$sel$extra" "$zelsearch")
        "${request[@]}" | tail -n +3 >"$root/tmp/answer"
        total=$(sed 's/.*"total":\([0-9]*\).*/\1/;q' "$root/tmp/answer")
        plain=${plain:-$total}
        [ "$total" = "$plain" ] ||
            { echo "coverage_timing: $extra gives $total matches, not $plain" >&2; exit 1; }
        printf '%-22s %-12s %9s %10s %8s %10s\n' "$sel" "${extra#&}" "$total" \
            "$(wc -c <"$root/tmp/answer")" "$(median_ms "$runs" "${request[@]}")" \
            "$(instructions "${request[@]}")"
    done
done
