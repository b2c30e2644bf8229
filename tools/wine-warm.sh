#!/bin/sh
# Prepares the Wine prefix that the Windows tests run in, and starts a
# persistent wineserver for it so that each test process starts in a fraction
# of a second instead of booting Wine anew.
#
#   tools/wine-warm.sh          create the prefix if needed, start the server,
#                               print the prefix path on stdout
#   tools/wine-warm.sh --stop   stop that prefix's wineserver
#
# WINEARCH picks the kind of prefix: win32 (the default) for the 32-bit DLL,
# run by Debian's 32-bit loader (wine32); win64 for the 64-bit one, run by
# /usr/lib/wine/wine64 (package wine64). The prefix is $WINEPREFIX, or
# $HOME/.wine-veltorix (win32) / $HOME/.wine-veltorix64 (win64) when it is not
# set, the defaults of cmake/i686-w64-mingw32.cmake and
# cmake/x86_64-w64-mingw32.cmake. Use it as
#   export WINEPREFIX=$(tools/wine-warm.sh)
#   export WINEPREFIX=$(WINEARCH=win64 tools/wine-warm.sh)
#
# A new prefix is made of the kind asked for. An existing 64-bit prefix also
# serves 32-bit programs (WoW64); an existing 32-bit one cannot serve win64.
set -eu

WINEARCH=${WINEARCH:-win32}
case $WINEARCH in
    win32) default_prefix=.wine-veltorix ;;
    win64) default_prefix=.wine-veltorix64 ;;
    *) printf 'wine-warm: error: WINEARCH is %s, not win32 or win64\n' "$WINEARCH" >&2; exit 1 ;;
esac
WINEPREFIX=${WINEPREFIX:-${HOME:?HOME is not set}/$default_prefix}
WINEDEBUG=-all
# Wine reads file names and arguments in the locale's character set: one that
# every Debian system has, whatever the caller's.
LC_ALL=C.UTF-8
# No menu entries or file associations under the home folder (~/.config,
# ~/.local) for the programs a prefix gets: winemenubuilder off while the
# prefix is made, then in its registry for every later program (other
# overrides the caller set are kept).
case ${WINEDLLOVERRIDES:-} in
    *winemenubuilder*) ;;
    "") WINEDLLOVERRIDES=winemenubuilder.exe=d ;;
    *) WINEDLLOVERRIDES="$WINEDLLOVERRIDES;winemenubuilder.exe=d" ;;
esac
export WINEPREFIX WINEDEBUG LC_ALL WINEDLLOVERRIDES

say() { printf 'wine-warm: %s\n' "$*" >&2; }
fail() { say "error: $*"; exit 1; }

command -v wineserver >/dev/null 2>&1 || fail "wineserver is not installed (run tools/install-deps.sh)"

if [ "${1:-}" = "--stop" ]; then
    wineserver -k >/dev/null 2>&1 || true
    say "stopped the wineserver of $WINEPREFIX"
    exit 0
fi

# The loader: Debian's /usr/lib/wine/wine64 for win64 (wine64 on PATH
# elsewhere), wine for win32.
if [ "$WINEARCH" = win64 ]; then
    if [ -x /usr/lib/wine/wine64 ]; then
        loader=/usr/lib/wine/wine64
    elif command -v wine64 >/dev/null 2>&1; then
        loader=$(command -v wine64)
    else
        fail "64-bit Wine is not installed (package wine64; run tools/install-deps.sh)"
    fi
    WINELOADER=$loader
    export WINELOADER
else
    command -v wine >/dev/null 2>&1 || fail "wine is not installed (run tools/install-deps.sh)"
    loader=wine
fi

# The architecture of an existing prefix, from its registry.
prefix_arch() {
    sed -n 's/^#arch=//p' "$WINEPREFIX/system.reg" 2>/dev/null | head -n 1
}

if [ -f "$WINEPREFIX/system.reg" ]; then
    arch=$(prefix_arch)
    if [ "$WINEARCH" = win64 ] && [ "$arch" = win32 ]; then
        fail "$WINEPREFIX is a 32-bit prefix; 64-bit programs need a 64-bit one (set WINEPREFIX to another folder)"
    fi
    if [ "$arch" = win64 ] && ! [ -x /usr/lib/wine/wine64 ] && ! command -v wine64 >/dev/null 2>&1; then
        fail "$WINEPREFIX is a 64-bit prefix but only 32-bit Wine is installed; set WINEPREFIX to another folder or remove this one"
    fi
    [ -n "$arch" ] && WINEARCH=$arch
else
    mkdir -p "$WINEPREFIX"
fi
export WINEARCH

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
"$loader" cmd /c exit </dev/null >/dev/null 2>&1 \
    || fail "wine cannot run in $WINEPREFIX"
if ! grep -q '^"winemenubuilder.exe"=""' "$WINEPREFIX/user.reg" 2>/dev/null; then
    "$loader" reg add 'HKCU\Software\Wine\DllOverrides' /v winemenubuilder.exe /t REG_SZ /d '' /f \
        </dev/null >/dev/null 2>&1 || say "cannot turn winemenubuilder off in $WINEPREFIX"
fi

printf '%s\n' "$WINEPREFIX"
