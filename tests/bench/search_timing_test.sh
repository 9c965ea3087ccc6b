#!/usr/bin/env bash
# bench/search_timing.sh given a build folder that holds none of its programs, as after a build of
# the web programs alone: it configures and builds what it runs there, both searches agree, and
# it prints its row of figures, here for a catalogue of one day and three runs a median.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
command -v hyperfine >/dev/null || { echo "hyperfine is missing (./zel bench installs it)"; exit 77; }
scratch=$(mktemp -d "${TMPDIR:-/tmp}/zel-search-timing-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
if ! ZEL_SEARCH_DAYS=1 "$top/bench/search_timing.sh" "$scratch/build" 3 >"$scratch/out" \
    2>"$scratch/log"; then
    cat "$scratch/log" "$scratch/out"
    exit 1
fi
cat "$scratch/out"
# The heading and one row: 1 day, its granules, the build's seconds and the matches.
[ "$(wc -l <"$scratch/out")" -eq 2 ] || { echo "not one row of figures"; exit 1; }
tail -n 1 "$scratch/out" | grep -Eq '^1 +[0-9]+ +[0-9.]+ +[0-9]+ \| +[0-9.]+ +[0-9.]+ ' ||
    { echo "the row of figures is not complete"; exit 1; }
