#!/usr/bin/env bash
# mkcatalogue --export-stac on a simulated catalogue of about 1 M granules (1036 days, or
# ZEL_SEARCH_DAYS): the Items written, their bytes, the wall seconds and the peak resident memory
# of the export, beside the same for a catalogue a tenth of the size, so that memory that grows
# with the catalogue shows; then the larger export imported again (wall seconds and peak memory).
# usage: bench/export_stac.sh BUILD_DIR   (mkcatalogue built in BUILD_DIR)
set -euo pipefail
build=$(cd "${1:?usage: $0 BUILD_DIR}" && pwd)
mkcatalogue=$build/tools/mkcatalogue/mkcatalogue
[ -x "$mkcatalogue" ] || { echo "export_stac: $mkcatalogue is not built" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "export_stac: /usr/bin/time is missing" >&2; exit 1; }
root=$(mktemp -d "${TMPDIR:-/tmp}/zel-export-stac-XXXXXX")
trap 'rm -rf "$root"' EXIT
days=${ZEL_SEARCH_DAYS:-1036}

printf '%-8s %9s %12s %8s %10s\n' days items bytes seconds peak_MiB
for d in $((days / 10)) "$days"; do
    "$mkcatalogue" -o "$root/cat.sqlite" --simulate "$d"
    /usr/bin/time -f '%e %M' -o "$root/time" "$mkcatalogue" --export-stac "$root/items.ndjson" \
        "$root/cat.sqlite"
    read -r seconds kib <"$root/time"
    printf '%-8s %9s %12s %8s %10.1f\n' "$d" "$(wc -l <"$root/items.ndjson")" \
        "$(wc -c <"$root/items.ndjson")" "$seconds" "$(echo "$kib / 1024" | bc -l)"
done
/usr/bin/time -f '%e %M' -o "$root/time" "$mkcatalogue" -o "$root/again.sqlite" \
    --import "$root/items.ndjson"
read -r seconds kib <"$root/time"
printf 'imported again in %s s, peak %.1f MiB\n' "$seconds" "$(echo "$kib / 1024" | bc -l)"
