#!/usr/bin/env bash
# Runs one web server on an installation root laid out by web/install.sh, in the foreground, until
# SIGINT or SIGTERM: lighttpd, Apache, or nginx with the fcgiwrap it passes the programs to; or,
# on a root made with --backends, nginx as the load balancer in front of such servers. Each
# reads only ROOT/conf/<server>.conf and writes only under ROOT (tmp/, log/, run/); a root with a
# tile cache (web/install.sh --tiles-port) also gets MapProxy under gunicorn on its port. Started by
# root, the server runs as an unprivileged user (nobody unless --user names another), which then
# owns those three folders, and binds a port below 1024 through CAP_NET_BIND_SERVICE alone. "serving http://..." is said once the server answers on its port.
#
# usage: web/serve.sh --root DIR --server lighttpd|nginx|apache|balancer [--user NAME]
#        web/serve.sh --check HOST PORT      only say whether the port is free (exit 1 if not)
set -euo pipefail

say() { printf 'serve: %s\n' "$*" >&2; }
die() {
    say "$*"
    exit 1
}

# Whether something answers on host:port. A server that finds its port taken fails in its own
# words after a start-up that may look fine, so this is asked first, and said plainly.
listening() { (exec 3<>"/dev/tcp/$host/$port") 2>/dev/null; }
check_port() {
    shown=$host
    [[ "$host" == *:* ]] && shown="[$host]"
    if listening; then
        die "port $port on $shown is taken by another program: stop it, or choose another port"
    fi
}
if [ "${1:-}" = --check ]; then
    [ $# -eq 3 ] || die "usage: web/serve.sh --check HOST PORT"
    host=$2 port=$3
    # An IPv6 address may come in brackets, as web/install.sh takes it too.
    [[ "$host" =~ ^\[(.*)\]$ ]] && host=${BASH_REMATCH[1]}
    check_port
    exit 0
fi

root='' server='' user=''
while [ $# -gt 0 ]; do
    [ $# -ge 2 ] || die "$1 needs a value"
    case "$1" in
        --root) root=${2%/} ;;
        --server) server=$2 ;;
        --user) user=$2 ;;
        *) die "unknown argument $1" ;;
    esac
    shift 2
done
[ -n "$root" ] || die "--root is required"
case "$server" in
    lighttpd | nginx | apache | balancer) ;;
    *) die "--server must be lighttpd, nginx, apache or balancer (got '$server')" ;;
esac
[ -f "$root/conf/$server.conf" ] && [ -f "$root/conf/address" ] ||
    die "$root is not an installation root (web/install.sh --root $root makes one)"
read -r host port <"$root/conf/address"
check_port
# The tile cache's port, when the root has one (web/install.sh --tiles-port), is asked the same.
tiles=''
if [ "$server" != balancer ] && [ -f "$root/conf/tiles" ]; then
    read -r tiles_host tiles_port <"$root/conf/tiles"
    (host=$tiles_host port=$tiles_port && check_port)
    tiles=$(PATH=$PATH:/usr/local/bin:/usr/bin command -v gunicorn) ||
        die "gunicorn is not installed (./zel serve --tiles and ./zel test install it)"
fi

# The server's programs, which Debian keeps in /usr/sbin.
programs=()
case "$server" in
    lighttpd) names=(lighttpd) ;;
    nginx) names=(fcgiwrap nginx) ;;
    apache) names=(apache2) ;;
    balancer) names=(nginx) ;;
esac
for name in "${names[@]}"; do
    p=$(PATH=$PATH:/usr/local/sbin:/usr/sbin:/sbin command -v "$name") ||
        die "$name is not installed (./zel serve and ./zel test install it)"
    programs+=("$p")
done

# Root's servers drop to an unprivileged user; anyone else's already are one.
drop=()
if [ "$(id -u)" -eq 0 ]; then
    user=${user:-nobody}
    group=$(id -gn "$user" 2>/dev/null) || die "no user $user"
    for d in tmp log run; do
        [ ! -d "$root/$d" ] || chown -R "$user:$group" "$root/$d"
    done
    # The setup may hold a password: it is readable by its group only, the server's.
    [ ! -f "$root/lib/conf/SETUP.dat" ] || chgrp "$group" "$root/lib/conf/SETUP.dat"
    drop=(setpriv --reuid="$user" --regid="$group" --clear-groups)
    # A port below 1024 takes the one capability that lets the user bind it, kept across the
    # server's own exec; the programs it starts inherit it, which lets them bind such ports and
    # do nothing else.
    if [ "$port" -lt 1024 ]; then
        drop+=(--inh-caps=+net_bind_service --ambient-caps=+net_bind_service)
    fi
    if [ "$server" = balancer ]; then
        readable=("$root/conf/balancer.conf")
    else
        readable=("$root/lib/conf/SETUP.dat" -a -x "$root/cgi-bin" -a -r "$root/docs")
    fi
    "${drop[@]}" test -r "${readable[@]}" ||
        die "the server's user $user cannot read $root (a folder above it may be closed to others)"
elif [ -n "$user" ]; then
    die "only root can run the server as another user"
fi

# Each server runs in a session of its own with an empty environment: a stop reaches all its
# processes (fcgiwrap's workers outlive their parent otherwise), and nothing of this shell's
# environment reaches the programs.
#
# A watcher outside those sessions ends them should this shell end without stopping them (killed
# by SIGKILL, which no trap sees): it is told each session as it starts, through a pipe that only
# this shell holds open, and when the pipe ends before it is told "stopped", it ends what is left
# of them. It runs in a session of its own too, so a kill of this shell's process group spares it.
exec {watcher}> >(exec setsid bash -c '
    sessions=()
    while read -r line; do
        [ "$line" = stopped ] && exit 0
        sessions+=("$line")
    done
    for g in "${sessions[@]}"; do kill -TERM -- "-$g" 2>/dev/null; done
    for ((waited = 0; waited < 50; waited++)); do
        left=0
        for g in "${sessions[@]}"; do kill -0 -- "-$g" 2>/dev/null && left=1; done
        [ $left = 1 ] || exit 0
        sleep 0.1
    done
    for g in "${sessions[@]}"; do kill -KILL -- "-$g" 2>/dev/null; done' >/dev/null 2>&1)
groups=() signals=()
# start <signal> <command...>: starts a server process that <signal> stops gracefully.
start() {
    local signal=$1; shift
    env -i setsid "${drop[@]}" "$@" {watcher}>&- &
    groups+=($!) signals+=("$signal")
    printf '%s\n' "$!" >&"$watcher"
    printf '%s\n' "${groups[@]}" >"$root/run/serve.groups"
}
# Stops the servers, the last started first (nginx before the fcgiwrap it passes requests to).
# Each first gets its graceful signal: it stops taking connections and finishes the requests it
# has, so a load balancer in front loses none. What is left after 10 s, or of its session after
# that, is killed.
stop() {
    local i g waited
    for ((i = ${#groups[@]} - 1; i >= 0; i--)); do
        g=${groups[i]}
        kill "-${signals[i]}" "$g" 2>/dev/null || true
        for ((waited = 0; waited < 100; waited++)); do
            kill -0 "$g" 2>/dev/null || break
            sleep 0.1
        done
        kill -TERM -- "-$g" 2>/dev/null || true
        for ((waited = 0; waited < 10; waited++)); do
            kill -0 -- "-$g" 2>/dev/null || break
            sleep 0.1
        done
        kill -KILL -- "-$g" 2>/dev/null || true
    done
    rm -f "$root/run/serve.groups"
    printf 'stopped\n' >&"$watcher"
}
trap 'stop; exit 0' INT TERM

# The catalogue's connection pool, when the root has one (web/install.sh --catalogue-dsn): started
# before the server and so stopped after it, once the last search is answered. Its configuration
# holds the server's password: it is readable by its group only, the server's.
if [ "$server" != balancer ] && [ -f "$root/conf/pgbouncer.ini" ]; then
    pool=$(PATH=$PATH:/usr/local/sbin:/usr/sbin:/sbin command -v pgbouncer) ||
        die "pgbouncer is not installed (./zel serve and ./zel test install it)"
    [ -z "${drop[*]}" ] || chgrp "$group" "$root/conf/pgbouncer.ini"
    pool_socket=$(sed -n 's/^listen_port = /.s.PGSQL./p' "$root/conf/pgbouncer.ini")
    rm -f "$root/run/$pool_socket"
    # As many searches as the web server runs at once, each a client of the pool.
    files=$(ulimit -Hn)
    [ "$files" = unlimited ] || [ "$files" -gt 8192 ] && files=8192
    start INT "$(command -v prlimit)" --nofile="$files" "$pool" -q "$root/conf/pgbouncer.ini"
    for ((waited = 0; waited < 100; waited++)); do
        [ -S "$root/run/$pool_socket" ] && break
        kill -0 "${groups[-1]}" 2>/dev/null || break
        sleep 0.1
    done
    [ -S "$root/run/$pool_socket" ] || {
        stop
        die "pgbouncer did not open $root/run/$pool_socket; see $root/log/pgbouncer.log"
    }
fi

log=$root/log/$server-error.log
case "$server" in
    lighttpd)
        start INT "${programs[0]}" -D -f "$root/conf/lighttpd.conf"
        ;;
    nginx | balancer)
        mkdir -p "$root/run/nginx"
        [ -z "${drop[*]}" ] || chown "$user:$group" "$root/run/nginx"
        ;;&
    balancer)
        start QUIT "${programs[0]}" -p "$root/run/nginx" -c "$root/conf/balancer.conf" -e "$log"
        ;;
    nginx)
        # As many workers as requests nginx may pass on at once to the programs: fcgiwrap runs
        # one program at a time per worker.
        rm -f "$root/run/fcgiwrap.sock"
        # -f: the programs' standard error goes to nginx's error log, as Apache keeps it in its.
        start TERM "${programs[0]}" -f -c "${ZEL_FCGI_WORKERS:-32}" \
            -s "unix:$root/run/fcgiwrap.sock"
        for ((waited = 0; waited < 100; waited++)); do
            [ -S "$root/run/fcgiwrap.sock" ] && break
            kill -0 "${groups[0]}" 2>/dev/null || break
            sleep 0.1
        done
        [ -S "$root/run/fcgiwrap.sock" ] || {
            stop
            die "fcgiwrap did not open $root/run/fcgiwrap.sock"
        }
        start QUIT "${programs[1]}" -p "$root/run/nginx" -c "$root/conf/nginx.conf" -e "$log"
        ;;
    apache)
        start WINCH "${programs[0]}" -f "$root/conf/apache.conf" -DFOREGROUND
        ;;
esac

# Up when it answers on its port; a server that ends before says why in its log.
for ((waited = 0; ; waited++)); do
    for g in "${groups[@]}"; do
        if ! kill -0 "$g" 2>/dev/null; then
            stop
            die "$server did not start: see its words above, or its log $log"
        fi
    done
    listening && break
    if [ "$waited" -ge 150 ]; then
        stop
        die "$server did not answer on $shown:$port within 15 s; see $log"
    fi
    sleep 0.1
done

# The tile cache (MapProxy) under gunicorn, Debian's WSGI server: a few worker processes, each
# taking one request at a time; a tile not yet cached waits on the map service, so a request may
# take long before a worker gives it up. Started after the web server it asks, stopped before it.
if [ -n "$tiles" ]; then
    tiles_shown=$tiles_host
    [[ "$tiles_host" == *:* ]] && tiles_shown="[$tiles_host]"
    mkdir -p "$root/tmp/tiles"
    [ -z "${drop[*]}" ] || chown "$user:$group" "$root/tmp/tiles"
    start TERM "$tiles" --workers 4 --timeout 120 --graceful-timeout 8 \
        --bind "$tiles_shown:$tiles_port" --chdir "$root/conf" --worker-tmp-dir "$root/run" \
        --capture-output --error-logfile "$root/log/tiles-error.log" \
        --access-logfile "$root/log/tiles-access.log" \
        mapproxy_app:application
    for ((waited = 0; ; waited++)); do
        if ! kill -0 "${groups[-1]}" 2>/dev/null; then
            stop
            die "the tile cache did not start: see $root/log/tiles-error.log"
        fi
        (host=$tiles_host port=$tiles_port && listening) && break
        if [ "$waited" -ge 300 ]; then
            stop
            die "the tile cache did not answer on $tiles_shown:$tiles_port within 30 s"
        fi
        sleep 0.1
    done
    say "tiles on http://$tiles_shown:$tiles_port/ (MapProxy: /wmts, /tms, /service, /demo)"
fi
say "serving http://$shown:$port/ with $server from $root (Ctrl-C stops; logs in $root/log)"

# Runs until stopped; a server process that ends by itself, killed or not, ends the rest.
status=0
wait -n || status=$?
stop
die "$server ended by itself (status $status); see $log"
