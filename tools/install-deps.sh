#!/bin/sh
# Installs what building and testing VELTORIX needs on Debian 12: the native
# toolchain and test tools, the 32-bit and 64-bit Windows cross toolchains
# with Wine to run their programs, what the packages and their consumers
# need, and what the bindings' tests run on. Installs only what is missing;
# when everything is there it only checks and returns, and then it needs no
# root.
#
# apt's own output goes to a log ($VELTORIX_DEPS_LOG, default
# /tmp/veltorix-install-deps.log); this script prints one line per step.
set -eu

LOG=${VELTORIX_DEPS_LOG:-/tmp/veltorix-install-deps.log}
export DEBIAN_FRONTEND=noninteractive

# Native build, tests, fuzzing, sanitizers, benchmarks, command-line tools.
NATIVE="cmake g++ make clang libclang-rt-14-dev valgrind libbenchmark-dev \
libssl-dev googletest"
# Optional (zev's header-only libraries): skipped when the distribution does
# not carry them.
OPTIONAL="libcli11-dev nlohmann-json3-dev"
# Windows DLL: the i686 cross compiler and 32-bit Wine.
WINDOWS="g++-mingw-w64-i686 wine wine32:i386"
# The 64-bit DLL: the x86-64 cross compiler and 64-bit Wine.
WINDOWS="$WINDOWS g++-mingw-w64-x86-64 wine64"
# Packages and their consumers: CPack's Debian packages (file, dpkg-dev,
# lintian), pkg-config, the ZIPs, VELTORIX.lib and the MSVC-ABI caller
# (llvm-dlltool, llvm-nm, llvm-readobj; clang-cl; lld-link).
PACKAGING="file dpkg-dev lintian pkg-config zip unzip llvm-14 clang-tools-14 lld-14"
# Tests of the language bindings: Python's pytest, Mono's C# compiler and
# runtime, Free Pascal; the offline pip route into a venv (venv, Debian's
# setuptools and wheel).
BINDINGS="python3-pytest mono-mcs mono-runtime fp-compiler python3-venv python3-setuptools python3-wheel"
# The FHIR service: its HTTP and JSON libraries, systemd-analyze for its
# unit's check, and the load benchmark's clients and reference server.
SERVER="libmicrohttpd-dev nlohmann-json3-dev systemd wrk nginx curl"
# zev's copy of what a write keeps (ACLs, extended attributes: libacl and
# libattr) and its tests of it, the manual pages made from the Markdown
# manuals, and the peak memory that bench/zev_commands.sh measures.
ZEV="libacl1-dev libattr1-dev acl attr go-md2man time"
# The FHIR tests' npm tools (the FHIR JSON schema, a FHIR client): Node.js
# and npm, unless they are here already (Node.js's own packages put npm in
# /usr/lib/node_modules/npm without a command).
FHIR=""
if ! command -v node >/dev/null 2>&1 && ! command -v nodejs >/dev/null 2>&1; then
    FHIR="nodejs npm"
elif ! command -v npm >/dev/null 2>&1 && [ ! -f /usr/lib/node_modules/npm/bin/npm-cli.js ]; then
    FHIR="npm"
fi

step() { printf 'install-deps: %s\n' "$*"; }
fail() { printf 'install-deps: error: %s (see %s)\n' "$*" "$LOG" >&2; exit 1; }

# Root is needed only to change the machine.
need_root() {
    if [ "$(id -u)" -ne 0 ]; then
        printf 'install-deps: error: must run as root to %s\n' "$*" >&2
        exit 1
    fi
}

installed() {
    # True when package $1 (name or name:arch) is fully installed.
    s=$(dpkg-query -W -f='${Status}' "$1" 2>/dev/null) || return 1
    [ "$s" = "install ok installed" ]
}

UPDATED=no
apt_update() {
    [ "$UPDATED" = yes ] && return 0
    need_root "update the package lists"
    step "updating package lists"
    apt-get update >>"$LOG" 2>&1 || fail "apt-get update failed"
    UPDATED=yes
}

# Something apt knows how to install (a candidate version exists).
available() {
    c=$(apt-cache policy "$1" 2>/dev/null | sed -n 's/^ *Candidate: *//p')
    [ -n "$c" ] && [ "$c" != "(none)" ]
}

( : >>"$LOG" ) 2>/dev/null || LOG=/dev/null

# 1. The i386 architecture, for 32-bit Wine.
if dpkg --print-foreign-architectures | grep -qx i386; then
    step "i386 architecture: present"
else
    need_root "add the i386 architecture"
    step "i386 architecture: adding"
    dpkg --add-architecture i386 >>"$LOG" 2>&1 || fail "dpkg --add-architecture i386 failed"
    UPDATED=no
    apt_update
fi

# 2. Work out what is missing.
MISSING=""
for p in $NATIVE $WINDOWS $PACKAGING $BINDINGS $SERVER $ZEV $FHIR; do
    installed "$p" || MISSING="$MISSING $p"
done
OPT_MISSING=""
for p in $OPTIONAL; do
    installed "$p" || OPT_MISSING="$OPT_MISSING $p"
done

if [ -z "$MISSING$OPT_MISSING" ]; then
    step "all packages present"
    exit 0
fi

# Package lists that were never fetched (fresh container) or lack the i386
# index need an update before anything can be installed.
if [ "$UPDATED" = no ]; then
    need=no
    for p in $MISSING; do
        available "$p" || need=yes
    done
    set -- /var/lib/apt/lists/*_Packages*
    [ -e "$1" ] || need=yes
    [ "$need" = yes ] && apt_update
fi

for p in $OPT_MISSING; do
    if available "$p"; then
        MISSING="$MISSING $p"
    else
        step "$p: not in this distribution, skipped"
    fi
done

if [ -n "$MISSING" ]; then
    need_root "install$MISSING"
    step "installing:$MISSING"
    # shellcheck disable=SC2086
    apt-get install -y --no-install-recommends $MISSING >>"$LOG" 2>&1 \
        || { apt_update; apt-get install -y --no-install-recommends $MISSING >>"$LOG" 2>&1; } \
        || fail "apt-get install failed"
fi

# 3. Check the result.
for p in $NATIVE $WINDOWS $PACKAGING $BINDINGS $SERVER $ZEV $FHIR; do
    installed "$p" || fail "$p is still missing"
done
step "done"
