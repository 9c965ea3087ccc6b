#!/usr/bin/env bash
# Lays out an installation root, complete for any web server to serve:
#   ROOT/cgi-bin/{zelworld,zelglobe,zelflat,zelsearch,zelstac,zelwms}
#                                               the programs (run there, so ../lib is ROOT/lib)
#   ROOT/lib/conf/SETUP.dat                     the setup file (QV_INSTALL_ROOT=ROOT)
#   ROOT/docs/                                  the page, DocsDir; docs/pics/ the base pictures
#   ROOT/data/WDBTILE                           the map data
#   ROOT/data/catalogue.sqlite                  the granule catalogue (CatalogueFile)
#   ROOT/tmp/                                   TmpDir, the programs' temporary files
#   ROOT/conf/{lighttpd,nginx,apache}.conf      one server configuration each (web/*.conf.in)
#   ROOT/conf/pgbouncer.ini                     with --catalogue-dsn: the catalogue's pool
#   ROOT/conf/mapproxy{.yaml,_app.py},tiles   with --tiles-port: the tile cache (MapProxy)
#   ROOT/log/, ROOT/run/                        the server's logs; its pid files, sockets, cache
# Only docs/ and the programs are served. The server writes to tmp/, log/ and run/ and only reads
# the rest. Used by ./zel install, ./zel serve and the browser tests, so all run this layout.
#
# usage: web/install.sh --root DIR [--host H] [--port N] [--max-pixels N]
#                       [--zelworld P] [--zelglobe P] [--zelflat P] [--zelsearch P] [--zelstac P]
#                       [--zelwms P]
#                       [--wdbtile FILE] [--pics DIR] [--catalogue FILE] [--catalogue-dsn TEXT]
#                       [--catalogue-pool N] [--tiles-port N]
#        web/install.sh --root DIR [--host H] [--port N] --backends "H:P H:P..."
# A program, the map data, the base pictures or the catalogue not given stay as the root has them.
# --catalogue-dsn names a catalogue on PostgreSQL, which zelsearch then reads in place of the
# file, through a pool of at most --catalogue-pool connections (20) to that server: pgbouncer,
# which web/serve.sh runs beside the web server, on a socket in ROOT/run; CatalogueDSN names the
# pool. The setup file and the pool's configuration (which holds the password) are readable by
# their owner and group only: web/serve.sh gives them to the group its server runs as. With
# --backends the root is a load balancer's, in front of installations at those addresses:
# ROOT/conf/balancer.conf (web/balancer.conf.in), log/ and run/ only. --tiles-port N gives the
# root a tile cache: MapProxy with the root's map service as its source, serving Web Mercator
# tiles on port N of the same host, which web/serve.sh runs under gunicorn beside the web server.
set -euo pipefail
web=$(cd "$(dirname "$0")" && pwd)

die() {
    printf 'install: %s\n' "$*" >&2
    exit 1
}

root='' host=127.0.0.1 port=8080 max_pixels=4000000
wdbtile='' pics='' catalogue='' dsn='' backends='' pool_size=20 tiles_port=''
declare -A prog=()
while [ $# -gt 0 ]; do
    [ $# -ge 2 ] || die "$1 needs a value"
    case "$1" in
        --root) root=$2 ;;
        --host) host=$2 ;;
        --port) port=$2 ;;
        --max-pixels) max_pixels=$2 ;;
        --wdbtile) wdbtile=$2 ;;
        --pics) pics=$2 ;;
        --catalogue) catalogue=$2 ;;
        --catalogue-dsn) dsn=$2 ;;
        --catalogue-pool) pool_size=$2 ;;
        --backends) backends=$2 ;;
        --tiles-port) tiles_port=$2 ;;
        --zelworld | --zelglobe | --zelflat | --zelsearch | --zelstac | --zelwms) prog[${1#--}]=$2 ;;
        *) die "unknown argument $1" ;;
    esac
    shift 2
done

[ -n "$root" ] || die "--root is required"
# The setup file splits values at spaces (VornaDistribDir takes the second field) and the server
# configurations quote paths in double quotes: a root with other characters than these cannot be
# written safely into all of them, so it is refused rather than half working.
[[ "$root" =~ ^/[A-Za-z0-9._/+,@=-]*$ ]] ||
    die "the root must be an absolute path of letters, digits and ._/+,@=- only: $root"
root=${root%/}
# lighttpd and Apache serve nothing whose path passes through a symbolic link, so a root named
# through one (a link above it) is written as the path it really has.
real=$(realpath -m -- "$root")
[[ "$real" =~ ^/[A-Za-z0-9._/+,@=-]*$ ]] ||
    die "the root's real path must be of letters, digits and ._/+,@=- only: $real"
root=$real
[[ "$port" =~ ^[0-9]+$ ]] && [ "$port" -ge 1 ] && [ "$port" -le 65535 ] || die "bad port: $port"
# The host goes unquoted into the server configurations: a name or IPv4 address of letters,
# digits, dots and hyphens, or an IPv6 address of hexadecimal digits, colons and dots (an IPv4
# tail) with two colons at least, given bare or in brackets. Nothing else can reach them.
[[ "$host" =~ ^\[(.*)\]$ ]] && host=${BASH_REMATCH[1]}
if [[ "$host" == *:* ]]; then
    [[ "$host" =~ ^[0-9A-Fa-f:.]+$ && "$host" == *:*:* ]] ||
        die "bad host: $host (an IPv6 address, or a name or IPv4 address without a port)"
else
    [[ "$host" =~ ^[0-9A-Za-z][0-9A-Za-z.-]*$ ]] || die "bad host: $host"
fi
[[ "$max_pixels" =~ ^[0-9]+$ ]] || die "bad picture limit: $max_pixels"
[ -z "$tiles_port" ] || { [[ "$tiles_port" =~ ^[0-9]+$ ]] && [ "$tiles_port" -ge 1 ] &&
    [ "$tiles_port" -le 65535 ] && [ "$tiles_port" != "$port" ]; } ||
    die "bad tiles port: $tiles_port (1 to 65535, not the web server's port)"
[ -z "$wdbtile" ] || [ -f "$wdbtile" ] || die "no map data at $wdbtile"
[ -z "$pics" ] || [ -f "$pics/pics.json" ] || die "no base pictures (pics.json) in $pics"
[ -z "$catalogue" ] || [ -f "$catalogue" ] || die "no catalogue at $catalogue"
# The setup file has one setting a line and no escapes.
[[ ! "$dsn" =~ [[:cntrl:]] ]] || die "the catalogue's connection text must be one line"
[[ "$pool_size" =~ ^[1-9][0-9]{0,3}$ ]] || die "bad catalogue pool size: $pool_size (1 to 9999)"
# The host as the servers take it with a port after it (IPv6 in brackets), and as Apache's
# ServerName, which takes no IPv6 address: it only names the server in its own words, since
# every answer takes the name the request gives.
address=$host server_name=$host
[[ "$host" == *:* ]] && address="[$host]" server_name=localhost

# put <source file or -> <target> [mode]: writes the target through a temporary file in its own
# folder and renames it, so a reader (a running server, a program) never sees half a file. A file
# replaced keeps its group, which a running server may be reading it by.
put() {
    local tmp
    tmp=$(mktemp "$2.XXXXXX")
    if [ "$1" = - ]; then cat >"$tmp"; else cat "$1" >"$tmp"; fi
    [ ! -e "$2" ] || chgrp --reference="$2" "$tmp" 2>/dev/null || true
    chmod "${3:-644}" "$tmp"
    mv -f "$tmp" "$2"
}

# The catalogue's connection text read as libpq reads it, key=value pairs or a postgresql:// or
# postgres:// URI, into the array conn (key -> value); a setting the pool cannot pass on to the
# server is refused by name.
declare -A conn=()
percent_decoded() {
    local s=${1//\\/\\\\}
    printf '%b' "${s//%/\\x}"
}
read_uri() {
    [[ "$1" =~ ^postgres(ql)?://(([^@/?]*)@)?([^/?]*)(/([^?]*))?(\?(.*))?$ ]] ||
        die "the catalogue's connection text cannot be read as a URI"
    local userinfo=${BASH_REMATCH[3]} hostport=${BASH_REMATCH[4]} db=${BASH_REMATCH[6]}
    local query=${BASH_REMATCH[8]} pair
    if [ -n "$userinfo" ]; then
        conn[user]=$(percent_decoded "${userinfo%%:*}")
        [[ "$userinfo" != *:* ]] || conn[password]=$(percent_decoded "${userinfo#*:}")
    fi
    if [[ "$hostport" =~ ^\[([^]]*)\](:([0-9]*))?$ || "$hostport" =~ ^([^:]*)(:([0-9]*))?$ ]]; then
        [ -z "${BASH_REMATCH[1]}" ] || conn[host]=$(percent_decoded "${BASH_REMATCH[1]}")
        [ -z "${BASH_REMATCH[3]}" ] || conn[port]=${BASH_REMATCH[3]}
    else
        die "the catalogue's connection text cannot be read as a URI"
    fi
    [ -z "$db" ] || conn[dbname]=$(percent_decoded "$db")
    local IFS='&'
    for pair in $query; do
        [[ "$pair" == *=* ]] || die "the catalogue's connection text cannot be read as a URI"
        conn[$(percent_decoded "${pair%%=*}")]=$(percent_decoded "${pair#*=}")
    done
}
read_pairs() {
    local s=$1 key value c
    while :; do
        s=${s#"${s%%[! ]*}"}
        [ -n "$s" ] || break
        [[ "$s" =~ ^([a-z_]+)\ *=\ *(.*)$ ]] ||
            die "the catalogue's connection text cannot be read (want key=value ...)"
        key=${BASH_REMATCH[1]} s=${BASH_REMATCH[2]} value=''
        if [ "${s:0:1}" = "'" ]; then
            s=${s:1}
            while :; do
                [ -n "$s" ] || die "the catalogue's connection text has an unclosed quote"
                c=${s:0:1} s=${s:1}
                [ "$c" = "'" ] && break
                [ "$c" = '\' ] && c=${s:0:1} s=${s:1}
                value+=$c
            done
        else
            while [ -n "$s" ] && [ "${s:0:1}" != ' ' ]; do
                c=${s:0:1} s=${s:1}
                [ "$c" = '\' ] && c=${s:0:1} s=${s:1}
                value+=$c
            done
        fi
        conn[$key]=$value
    done
}
pool_line() {
    if [[ "$1" =~ ^postgres(ql)?:// ]]; then read_uri "$1"; else read_pairs "$1"; fi
    local key line=''
    [[ "${conn[host]:-}" != *,* ]] ||
        die "the catalogue pool takes one server, not a list: ${conn[host]}"
    for key in "${!conn[@]}"; do
        case "$key" in
            host | port | dbname | user | password | application_name) ;;
            *) die "the catalogue pool cannot pass on the setting $key of the connection text" ;;
        esac
    done
    # What libpq takes when a setting is left out (a server on Debian's socket, the installing
    # user's role and the database of that name), written out: pgbouncer's own defaults differ.
    : "${conn[host]:=/var/run/postgresql}" "${conn[port]:=5432}" "${conn[user]:=$(id -un)}"
    : "${conn[dbname]:=${conn[user]}}"
    for key in host port dbname user password application_name; do
        [ -n "${conn[$key]+set}" ] || continue
        line+=" $key='${conn[$key]//\'/\'\'}'"
    done
    # The server gives up a search's statement when the search would (catalogue/catBackend.h).
    printf "%s connect_query='SET statement_timeout = 15000'" "${line# }"
}

if [ -n "$backends" ]; then
    # One upstream server line per backend. A backend takes 128 connections or requests of one
    # client address, and the balancer is one address: it opens at most 96 connections at once to
    # each, which with its 32 kept idle stay within that, so a backend never turns the balancer
    # away as it would a flood; what does not fit is the balancer's own 502.
    lines=''
    for b in $backends; do
        [[ "$b" =~ ^([0-9A-Za-z.-]+|\[[0-9A-Fa-f:.]+\]):[0-9]+$ ]] || die "bad backend address: $b"
        lines+="        server $b max_fails=1 fail_timeout=10s max_conns=96;"$'\n'
    done
    mkdir -p "$root"/{conf,log,run}
    sed -e "s|@ROOT@|$root|g" -e "s|@LISTEN@|$address:$port|g" "$web/balancer.conf.in" |
        BACKENDS=$lines awk '$0 == "@BACKENDS@" { printf "%s", ENVIRON["BACKENDS"]; next } 1' |
        put - "$root/conf/balancer.conf"
    printf '%s %s\n' "$host" "$port" | put - "$root/conf/address"
    exit 0
fi

# The pool's socket and its line for the server, made before anything is written.
pool_port=6432 pool_server=''
if [ -n "$dsn" ]; then
    pool_socket=$root/run/.s.PGSQL.$pool_port
    [ ${#pool_socket} -le 107 ] || die "the root is too long for the pool's socket $pool_socket"
    pool_server=$(pool_line "$dsn")
fi

mkdir -p "$root"/{cgi-bin,lib/conf,docs/pics,tmp,data,log,run,conf}

# same <a> <b>: whether both name one file (./zel serve installs var/ from var/).
same() { [ "$1" -ef "$2" ]; }

for name in zelworld zelglobe zelflat zelsearch zelstac zelwms; do
    src=${prog[$name]:-}
    if [ -n "$src" ] && [ -x "$src" ]; then
        same "$src" "$root/cgi-bin/$name" || put "$src" "$root/cgi-bin/$name" 755
    elif [ ! -x "$root/cgi-bin/$name" ]; then
        printf 'install: %s is not built; /cgi-bin/%s will not answer\n' "$name" "$name" >&2
    fi
done

if [ -n "$wdbtile" ]; then
    same "$wdbtile" "$root/data/WDBTILE" || put "$wdbtile" "$root/data/WDBTILE"
fi
[ -f "$root/data/WDBTILE" ] ||
    printf 'install: no map data in %s/data (./zel data makes it); zelworld will fail\n' "$root" >&2
if [ -n "$catalogue" ]; then
    same "$catalogue" "$root/data/catalogue.sqlite" ||
        put "$catalogue" "$root/data/catalogue.sqlite"
fi

# The base pictures and their geometry (pics.json, which the page reads), made by
# tools/mkbasepics; without them the selection pictures cannot be drawn, which the page then says.
if [ -n "$pics" ]; then
    for f in "$pics"/*; do
        [ -f "$f" ] || continue
        same "$f" "$root/docs/pics/${f##*/}" || put "$f" "$root/docs/pics/${f##*/}"
    done
fi
[ -f "$root/docs/pics/pics.json" ] ||
    printf 'install: no base pictures in %s/docs/pics (./zel data makes them)\n' "$root" >&2

# The catalogue's connection pool: only the programs of this root reach it, through a socket in
# run/ that only the server's user may open, and it logs in to the server as the connection text
# says whoever connects. A search reads in one read-only transaction, so it sees one catalogue
# whole, and a server connection is lent to it for that transaction only.
if [ -n "$dsn" ]; then
    put - "$root/conf/pgbouncer.ini" 640 <<POOL
;; The pool between the programs of $root and their catalogue's server, written by web/install.sh.
[databases]
catalogue = $pool_server

[pgbouncer]
listen_addr =
listen_port = $pool_port
unix_socket_dir = $root/run
unix_socket_mode = 0700
auth_type = any
pool_mode = transaction
; The programs ask for statement_timeout in their startup; the pool sets it on its own
; connections instead (connect_query).
ignore_startup_parameters = options
default_pool_size = $pool_size
max_client_conn = 4096
; The pool relays every search's answer through one process: in pieces of 64 KiB rather than
; 4 KiB, 500 whole-globe searches at once are all relayed within the searches' wait.
pkt_buf = 65536
server_connect_timeout = 5
server_login_retry = 1
query_wait_timeout = 15
logfile = $root/log/pgbouncer.log
pidfile = $root/run/pgbouncer.pid
log_connections = 0
log_disconnections = 0
POOL
else
    rm -f "$root/conf/pgbouncer.ini"
fi

# The setup of this root: its folders, the picture limit and the catalogue.
{
    cat <<SETUP
# Installation root $root, written by web/install.sh.
TopDir $root
TmpDir $root/tmp
DocsDir $root/docs
LibDir $root/lib
CgiDir $root/cgi-bin
VornaDistribDir $root/data
VornaDataDir $root/data
MorePaths /usr/local/bin:/usr/bin:/bin
MaxPixels $max_pixels
CatalogueFile $root/data/catalogue.sqlite
SETUP
    [ -z "$dsn" ] || printf "CatalogueDSN host='%s' port=%s dbname=catalogue user=zelmaps\n" \
        "$root/run" "$pool_port"
} | put - "$root/lib/conf/SETUP.dat" 640

# The page: everything in web/ except what builds and serves the installation.
(cd "$web" && find . -type f ! -name '*.in' ! -name '*.sh' -print0) |
    while IFS= read -r -d '' f; do
        mkdir -p "$root/docs/$(dirname "$f")"
        put "$web/$f" "$root/docs/$f"
    done

# A picture depends only on its request and the files of this root, so one validator serves every
# answer of the picture programs: a digest of the programs, the setup, the map data and the base
# pictures. Installing a changed one changes the validator, so caches fetch again: change these
# files through this script, not by hand.
digest_files() {
    find cgi-bin lib/conf docs/pics -type f -print0
    [ ! -f data/WDBTILE ] || printf 'data/WDBTILE\0'
}
etag=zel-$(cd "$root" && digest_files | LC_ALL=C sort -z | xargs -0 sha256sum | sha256sum |
    cut -c1-20)

for server in lighttpd nginx apache; do
    sed -e "s|@ROOT@|$root|g" -e "s|@ADDRESS@|$address|g" -e "s|@SERVER_NAME@|$server_name|g" \
        -e "s|@PORT@|$port|g" -e "s|@LISTEN@|$address:$port|g" -e "s|@ETAG@|$etag|g" \
        "$web/$server.conf.in" | put - "$root/conf/$server.conf"
done
printf '%s %s\n' "$host" "$port" | put - "$root/conf/address"

# The tile cache, read by gunicorn's workers as the server's user. Its tiles were drawn from the
# files this root held before, so they go.
rm -rf "$root/tmp/tiles"
if [ -n "$tiles_port" ]; then
    sed -e "s|@ROOT@|$root|g" -e "s|@ADDRESS@|$address|g" -e "s|@PORT@|$port|g" \
        "$web/mapproxy.yaml.in" | put - "$root/conf/mapproxy.yaml"
    put - "$root/conf/mapproxy_app.py" <<WSGI
# The tile cache of $root as a WSGI application, written by web/install.sh.
from mapproxy.wsgiapp import make_wsgi_app

application = make_wsgi_app('$root/conf/mapproxy.yaml')
WSGI
    printf '%s %s\n' "$host" "$tiles_port" | put - "$root/conf/tiles"
else
    rm -f "$root/conf/mapproxy.yaml" "$root/conf/mapproxy_app.py" "$root/conf/tiles"
fi
