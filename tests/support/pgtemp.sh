#!/usr/bin/env bash
# A throwaway PostgreSQL server in a folder of its own, for tests and load checks: a new cluster
# (initdb) in DIR/data, listening only on a unix socket in DIR (no TCP port to collide with
# anything), without durable writes. Run as root, the server runs as the postgres user (initdb
# refuses root), and DIR is given to it.
#
#   pgtemp.sh start DIR [N]  starts the server, taking at most N connections at once (200), and
#                            prints its connection text, e.g.
#                            "host=DIR port=5432 user=postgres dbname=postgres"
#   pgtemp.sh stop DIR    stops it (DIR itself is left for the caller to remove)
set -euo pipefail

die() {
    printf 'pgtemp: %s\n' "$*" >&2
    exit 1
}

[ $# -eq 2 ] || { [ $# -eq 3 ] && [ "$1" = start ]; } || die "usage: pgtemp.sh start DIR [N] | stop DIR"
cmd=$1
dir=$(cd "$2" && pwd) || die "no folder $2"
connections=${3:-200}
[[ "$connections" =~ ^[1-9][0-9]*$ ]] || die "bad number of connections: $connections"

bin=
for d in /usr/lib/postgresql/*/bin; do
    [ -x "$d/initdb" ] && bin=$d
done
[ -n "$bin" ] || die "no PostgreSQL server programs in /usr/lib/postgresql/*/bin (Debian's postgresql)"

as_owner=()
if [ "$(id -u)" -eq 0 ]; then
    as_owner=(runuser -u postgres --)
fi

case "$cmd" in
    start)
        [ ! -e "$dir/data" ] || die "$dir/data is already there"
        [ "$(id -u)" -ne 0 ] || chown postgres: "$dir"
        chmod 755 "$dir"
        "${as_owner[@]}" "$bin/initdb" -D "$dir/data" -U postgres -A trust -E UTF8 --locale=C \
            --no-sync >"$dir/initdb.log" 2>&1 || die "initdb failed: $(tail -5 "$dir/initdb.log")"
        "${as_owner[@]}" "$bin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 \
            -o "-c listen_addresses='' -c unix_socket_directories='$dir' -c port=5432 -c fsync=off -c synchronous_commit=off -c full_page_writes=off -c max_connections=$connections" \
            start >/dev/null || die "the server did not start: $(tail -5 "$dir/server.log")"
        printf 'host=%s port=5432 user=postgres dbname=postgres\n' "$dir"
        ;;
    stop)
        "${as_owner[@]}" "$bin/pg_ctl" -D "$dir/data" -m fast -w stop >/dev/null
        ;;
    *) die "usage: pgtemp.sh start DIR [N] | stop DIR" ;;
esac
