#!/bin/sh
# Prepares the Wine prefix that the 32-bit Windows tests run in, and starts a
# persistent wineserver for it so that each test process starts in a fraction
# of a second instead of booting Wine anew.
#
#   tools/wine-warm.sh          create the prefix if needed, start the server,
#                               print the prefix path on stdout
#   tools/wine-warm.sh --stop   stop that prefix's wineserver
#
# The prefix is $WINEPREFIX, or $HOME/.wine-veltorix when it is not set (the
# same default as cmake/i686-w64-mingw32.cmake). Use it as
#   export WINEPREFIX=$(tools/wine-warm.sh)
#
# Debian 12 installs a 32-bit-only Wine (wine32:i386) unless wine64 is added:
# a 32-bit loader runs only in a win32 prefix, so that is what gets created
# then. With wine64 present, a win64 prefix runs 32-bit programs as well
# (WoW64), and Wine picks its default.
set -eu

WINEPREFIX=${WINEPREFIX:-${HOME:?HOME is not set}/.wine-veltorix}
WINEDEBUG=-all
export WINEPREFIX WINEDEBUG

say() { printf 'wine-warm: %s\n' "$*" >&2; }
fail() { say "error: $*"; exit 1; }

command -v wine >/dev/null 2>&1 || fail "wine is not installed (run tools/install-deps.sh)"
command -v wineserver >/dev/null 2>&1 || fail "wineserver is not installed"

if [ "${1:-}" = "--stop" ]; then
    wineserver -k >/dev/null 2>&1 || true
    say "stopped the wineserver of $WINEPREFIX"
    exit 0
fi

# A 64-bit loader: Debian's /usr/lib/wine/wine64, or wine64 on PATH.
have_wine64=no
if [ -x /usr/lib/wine/wine64 ] || command -v wine64 >/dev/null 2>&1; then
    have_wine64=yes
fi

# The architecture of an existing prefix, from its registry.
prefix_arch() {
    sed -n 's/^#arch=//p' "$WINEPREFIX/system.reg" 2>/dev/null | head -n 1
}

if [ -f "$WINEPREFIX/system.reg" ]; then
    arch=$(prefix_arch)
    if [ "$arch" = win64 ] && [ "$have_wine64" = no ]; then
        fail "$WINEPREFIX is a 64-bit prefix but only 32-bit Wine is installed; set WINEPREFIX to another folder or remove this one"
    fi
    [ -n "$arch" ] && WINEARCH=$arch && export WINEARCH
else
    if [ "$have_wine64" = no ]; then
        WINEARCH=win32
        export WINEARCH
    fi
    mkdir -p "$WINEPREFIX"
fi

# A persistent server keeps the prefix's services alive between test
# processes. It must be started before any Wine program: "wineserver -p"
# fails when a server already runs for the prefix. Such a server is either
# persistent already (an earlier warm-up) or lingering for a few seconds after
# its last program; the latter is waited for, then replaced.
start_server() { wineserver -p </dev/null >/dev/null 2>&1; }

# The state of this prefix's server: "none", "persistent" or "lingering".
# A server works in a folder named after the prefix's device and inode
# (server-<dev>-<inode>, both in hex); its command line shows whether it was
# started with -p (Debian's wrapper passes "-p0" first, the last one counts).
server_state() {
    tag=$(printf 'server-%x-%x' "$(stat -L -c %d "$WINEPREFIX")" "$(stat -L -c %i "$WINEPREFIX")")
    for dir in /proc/[0-9]*; do
        case $(readlink "$dir/cwd" 2>/dev/null) in
            */"$tag") ;;
            *) continue ;;
        esac
        case $(tr '\0' '\n' <"$dir/cmdline" 2>/dev/null | sed -n '1s|.*/||p') in
            wineserver*) ;;
            *) continue ;;
        esac
        last=$(tr '\0' '\n' <"$dir/cmdline" | grep -e '^-p' -e '^--persistent' | tail -n 1)
        case $last in
            -p|--persistent|-p[1-9]*|--persistent=[1-9]*) echo persistent ;;
            *) echo lingering ;;
        esac
        return 0
    done
    echo none
}

state=$(server_state)
if [ "$state" = persistent ]; then
    say "the persistent wineserver already runs"
elif start_server; then
    say "started a persistent wineserver"
elif command -v timeout >/dev/null 2>&1 \
        && timeout 6 wineserver -w </dev/null >/dev/null 2>&1 && start_server; then
    say "replaced a lingering wineserver with a persistent one"
else
    say "a wineserver already runs for this prefix"
fi

# The first program creates the prefix (a few seconds); later ones only
# connect. Wine's services inherit the output handles, so they are detached
# here: a pipe left open by them would keep a caller such as ctest waiting
# for ever.
wine cmd /c exit </dev/null >/dev/null 2>&1 \
    || fail "wine cannot run in $WINEPREFIX"

printf '%s\n' "$WINEPREFIX"
