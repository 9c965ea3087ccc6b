#!/usr/bin/env bash
# Instructions per call of the exact tests (callgrind, counting only inside catMeetsSelection,
# catMeetsPolygon and catMeetsPath), for each workload of bench/catgeometry_bench: calls, matches
# and instructions per call.
# usage: bench/geometry_costs.sh BUILD_DIR
set -euo pipefail
build=$(cd "${1:?usage: $0 BUILD_DIR}" && pwd)
bench=$build/bench/catgeometry_bench
[ -x "$bench" ] || { echo "geometry_costs: $bench is not built" >&2; exit 1; }
command -v valgrind >/dev/null || { echo "geometry_costs: valgrind is missing" >&2; exit 1; }
out=$(mktemp "${TMPDIR:-/tmp}/geometry-costs-XXXXXX")
trap 'rm -f "$out"' EXIT
printf '%-24s %8s %8s %12s\n' workload calls matches 'Ir/call'
for name in $("$bench" --list); do
    counts=$(valgrind --tool=callgrind --callgrind-out-file="$out" \
        --toggle-collect='catMeets*' "$bench" --once "$name" 2>/dev/null)
    read -r calls matches <<<"$counts"
    awk -v name="$name" -v calls="$calls" -v matches="$matches" '/^(summary|totals):/ {
        printf "%-24s %8d %8d %12.0f\n", name, calls, matches, $2 / calls; exit }' "$out"
done
