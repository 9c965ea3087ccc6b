#!/usr/bin/env bash
# Searches sent all at once to lighttpd (which starts a program for every request it has) whose
# catalogue, a simulated month (about 29,000 granules), is on a throwaway PostgreSQL server taking
# 200 connections: read through the installation's connection pool (web/install.sh
# --catalogue-dsn), then straight from the server as a setup naming it would. For a 20 x 20
# degree rectangle and for the whole globe (2,000 granules listed, every index list read), prints
# how many of COUNT searches were answered and the seconds until the last answer.
# usage: bench/pool_load.sh BUILD_DIR [COUNT]
# The programs it runs are built in BUILD_DIR first, its messages on stderr. COUNT is 500 unless
# given. Needs curl, lighttpd, pgbouncer and PostgreSQL's server programs.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:?usage: $0 BUILD_DIR [COUNT]}
count=${2:-500}
command -v curl >/dev/null || { echo "pool_load: curl is missing" >&2; exit 1; }
jobs=$(nproc 2>/dev/null || echo 2)
[ "$jobs" -gt 4 ] && jobs=4
if [ -f "$build/CMakeCache.txt" ]; then
    cmake -S "$top" -B "$build" >&2
else
    cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >&2
fi
cmake --build "$build" -j "$jobs" --target zelsearch mkcatalogue >&2
build=$(cd "$build" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/zelpool-load-XXXXXX")
chmod 755 "$work"
mkdir "$work/pg"
serve=''
finish() {
    [ -z "$serve" ] || { kill -TERM "$serve" 2>/dev/null; wait "$serve" 2>/dev/null || true; }
    "$top/tests/support/pgtemp.sh" stop "$work/pg" >/dev/null 2>&1 || true
    rm -rf "$work"
}
trap finish EXIT
dsn=$("$top/tests/support/pgtemp.sh" start "$work/pg" 200)
"$build/tools/mkcatalogue/mkcatalogue" -o "$dsn" --simulate 30 >&2
# A free port on loopback.
port=$((20000 + RANDOM % 20000))
until "$top/web/serve.sh" --check 127.0.0.1 "$port" 2>/dev/null; do port=$((port + 1)); done
"$top/web/install.sh" --root "$work/root" --port "$port" --catalogue-dsn "$dsn" \
    --zelsearch "$build/zelsearch/zelsearch" 2>/dev/null
"$top/web/serve.sh" --root "$work/root" --server lighttpd 2>"$work/serve.log" &
serve=$!
for ((waited = 0; waited < 100; waited++)); do
    grep -qs serving "$work/serve.log" && break
    sleep 0.1
done

# run <query>: sends count searches at once; prints answered/count and the seconds taken.
run() {
    local start ok
    start=$(date +%s%N)
    ok=$(seq "$count" | xargs -P "$count" -I{} curl -s -o /dev/null -w '%{http_code}\n' \
        "http://127.0.0.1:$port/cgi-bin/zelsearch?$1&offset={}" | grep -c '^200$' || true)
    awk -v ok="$ok" -v n="$count" -v ns=$(($(date +%s%N) - start)) \
        'BEGIN { printf "%s/%s answered in %.1f s", ok, n, ns / 1e9 }'
}

# The setup is rewritten in place, keeping the group the server reads it by.
setup=$work/root/lib/conf/SETUP.dat
pooled=$(cat "$setup")
printf '%-12s %-28s %-28s\n' search "through the pool" "straight to the server"
for q in "srect=0,0,20,20&limit=100" "srect=-180,-90,180,90&limit=2000"; do
    printf '%s\n' "$pooled" >"$setup"
    through=$(run "$q")
    printf '%s\n' "$pooled" | sed "s|^CatalogueDSN .*|CatalogueDSN $dsn|" >"$setup"
    straight=$(run "$q")
    case "$q" in srect=0*) name=20x20 ;; *) name=globe ;; esac
    printf '%-12s %-28s %-28s\n' "$name" "$through" "$straight"
done
