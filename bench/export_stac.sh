#!/usr/bin/env bash
# mkcatalogue --export-stac on a simulated catalogue of about 1 M granules (1036 days, or
# ZEL_SEARCH_DAYS): the Items written, their bytes, the wall seconds and the peak resident memory
# of the export (sampled from /proc every 20 ms), in all and its anonymous part: the reader
# maps the catalogue file, whose pages it touches count as resident but belong to the page cache.
# The same for a catalogue a tenth of the size, so that memory of the export's own that grew with
# the catalogue would show; then the smaller export imported again (wall seconds, peak memory: an
# import holds all its granules, for which the larger one would need gigabytes).
# usage: bench/export_stac.sh BUILD_DIR   (mkcatalogue built in BUILD_DIR)
set -euo pipefail
build=$(cd "${1:?usage: $0 BUILD_DIR}" && pwd)
mkcatalogue=$build/tools/mkcatalogue/mkcatalogue
[ -x "$mkcatalogue" ] || { echo "export_stac: $mkcatalogue is not built" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "export_stac: /usr/bin/time is missing" >&2; exit 1; }
root=$(mktemp -d "${TMPDIR:-/tmp}/zel-export-stac-XXXXXX")
trap 'rm -rf "$root"' EXIT
days=${ZEL_SEARCH_DAYS:-1036}

# peaks PID: while the process runs, the largest of its anonymous resident memory and its
# resident high-water mark (VmHWM, as last seen), in KiB.
peaks() {
    local anon=0 hwm=0 a h
    while read -r a h < <(awk '/^RssAnon:/ { a = $2 } /^VmHWM:/ { h = $2 }
                               END { if (a != "") print a, h }' "/proc/$1/status" 2>/dev/null) &&
        [ -n "$a" ]; do
        [ "$a" -gt "$anon" ] && anon=$a
        hwm=$h
        sleep 0.02
    done
    echo "$anon $hwm"
}

printf '%-8s %9s %12s %8s %10s %10s %10s\n' days items bytes seconds peak_MiB anon_MiB file_MiB
for d in $((days / 10)) "$days"; do
    "$mkcatalogue" -o "$root/cat.sqlite" --simulate "$d"
    begin=$(date +%s.%N)
    "$mkcatalogue" --export-stac "$root/items.ndjson" "$root/cat.sqlite" &
    read -r anon hwm < <(peaks $!)
    wait $!
    seconds=$(echo "$(date +%s.%N) - $begin" | bc -l)
    printf '%-8s %9s %12s %8.2f %10.1f %10.1f %10.1f\n' "$d" "$(wc -l <"$root/items.ndjson")" \
        "$(wc -c <"$root/items.ndjson")" "$seconds" "$(echo "$hwm / 1024" | bc -l)" \
        "$(echo "$anon / 1024" | bc -l)" "$(echo "$(stat -c %s "$root/cat.sqlite") / 1048576" | bc -l)"
    [ -e "$root/small.ndjson" ] || mv "$root/items.ndjson" "$root/small.ndjson"
done
/usr/bin/time -f '%e %M' -o "$root/time" "$mkcatalogue" -o "$root/again.sqlite" \
    --import "$root/small.ndjson"
read -r seconds kib <"$root/time"
printf 'imported again in %s s, peak %.1f MiB\n' "$seconds" "$(echo "$kib / 1024" | bc -l)"
