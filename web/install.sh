#!/usr/bin/env bash
# Installs the three programs, the page and the web-server configuration into an installation
# root, the layout the programs expect:
#   ROOT/cgi-bin/{zelworld,zelglobe,zelflat,zelsearch}
#                                               the programs (run there, so ../lib is ROOT/lib)
#   ROOT/lib/conf/SETUP.dat                     the setup file (QV_INSTALL_ROOT=ROOT)
#   ROOT/docs/                                  the page, DocsDir; docs/pics/ the base pictures,
#                                               put there by tools/mkbasepics
#   ROOT/tmp/, ROOT/log/, ROOT/data/WDBTILE     temporary files, server log, map data (./zel data)
#   ROOT/data/catalogue.sqlite                  the granule catalogue (./zel data)
#   ROOT/lighttpd.conf                          the server configuration
# Used by ./zel serve and by the browser tests, so both run exactly this installation.
#
# usage: web/install.sh --root DIR --host H --port N --zelworld P --zelglobe P --zelflat P
#                       [--zelsearch P] [--max-pixels N]
set -euo pipefail
web=$(cd "$(dirname "$0")" && pwd)

die() {
    printf 'install: %s\n' "$*" >&2
    exit 1
}

root='' host='' port='' max_pixels=4000000
declare -A prog=()
while [ $# -gt 0 ]; do
    [ $# -ge 2 ] || die "$1 needs a value"
    case "$1" in
        --root) root=$2 ;;
        --host) host=$2 ;;
        --port) port=$2 ;;
        --max-pixels) max_pixels=$2 ;;
        --zelworld | --zelglobe | --zelflat | --zelsearch) prog[${1#--}]=$2 ;;
        *) die "unknown argument $1" ;;
    esac
    shift 2
done

[ -n "$root" ] && [ -n "$host" ] && [ -n "$port" ] || die "--root, --host and --port are required"
# The setup file splits values at spaces (VornaDistribDir takes the second field) and the server
# configuration quotes paths in double quotes: a root with other characters than these cannot be
# written safely into both, so it is refused rather than half working.
[[ "$root" =~ ^/[A-Za-z0-9._/+,@=-]*$ ]] ||
    die "the root must be an absolute path of letters, digits and ._/+,@=- only: $root"
[[ "$port" =~ ^[0-9]+$ ]] && [ "$port" -ge 1 ] && [ "$port" -le 65535 ] || die "bad port: $port"
[[ "$host" =~ ^[0-9A-Za-z.:-]+$ ]] || die "bad host: $host"
[[ "$max_pixels" =~ ^[0-9]+$ ]] || die "bad picture limit: $max_pixels"

mkdir -p "$root"/{cgi-bin,lib/conf,docs/pics,tmp,data,log}

# put <source file or -> <target> [mode]: writes the target through a temporary file in its own
# folder and renames it, so a reader (a running server, a program) never sees half a file.
put() {
    local tmp
    tmp=$(mktemp "$2.XXXXXX")
    if [ "$1" = - ]; then cat >"$tmp"; else cat "$1" >"$tmp"; fi
    chmod "${3:-644}" "$tmp"
    mv -f "$tmp" "$2"
}

for name in zelworld zelglobe zelflat zelsearch; do
    src=${prog[$name]:-}
    if [ -n "$src" ] && [ -x "$src" ]; then
        put "$src" "$root/cgi-bin/$name" 755
    else
        printf 'install: %s is not built; /cgi-bin/%s will not answer\n' "$name" "$name" >&2
    fi
done

# The names the programs look up at start are all set: a name missing from the setup becomes the
# last recorded error, which a failure page would then show in place of the real low-level error.
put - "$root/lib/conf/SETUP.dat" <<SETUP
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

# The page: everything in web/ except what builds the installation.
(cd "$web" && find . -type f ! -name '*.in' ! -name 'install.sh' -print0) |
    while IFS= read -r -d '' f; do
        mkdir -p "$root/docs/$(dirname "$f")"
        put "$web/$f" "$root/docs/$f"
    done

# The base pictures and their geometry (pics.json, which the page reads) are made into
# ROOT/docs/pics by tools/mkbasepics (./zel data); without them the selection pictures cannot be
# drawn, which the page then says.
[ -f "$root/docs/pics/pics.json" ] ||
    printf 'install: no base pictures in %s/docs/pics (./zel data makes them)\n' "$root" >&2

sed -e "s|@ROOT@|$root|g" -e "s|@HOST@|$host|g" -e "s|@PORT@|$port|g" \
    "$web/lighttpd.conf.in" | put - "$root/lighttpd.conf"
