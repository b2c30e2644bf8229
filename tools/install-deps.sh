#!/bin/sh
# Installs what building and testing VELTORIX needs on Debian 12: the native
# toolchain and test tools, the 32-bit and 64-bit Windows cross toolchains
# with Wine to run their programs, what the packages and their consumers
# need, and what the bindings' tests run on. Installs only what is missing;
# when everything is there it only checks and returns, and then it needs no
# root (a service found enabled is then only warned of, unless root).
#
# No service is left enabled or running: nginx (the load benchmark's
# reference server) is run only by the benchmark, with a configuration of its
# own, so the machine's nginx is disabled and stopped, and no service is
# started while packages are installed.
#
# apt's own output goes to a log ($VELTORIX_DEPS_LOG, default
# build/logs/install-deps.log in the tree); this script prints one line per
# step.
#
#   sh tools/install-deps.sh          install what is missing
#   sh tools/install-deps.sh --list   print the packages it needs, one a line
#
# The packages it installed are added to build/logs/install-deps.installed
# ($VELTORIX_DEPS_INSTALLED), one a line, for apt-get purge (see the README).
set -eu

LOG=${VELTORIX_DEPS_LOG:-$(dirname "$0")/../build/logs/install-deps.log}
INSTALLED=${VELTORIX_DEPS_INSTALLED:-$(dirname "$0")/../build/logs/install-deps.installed}
export DEBIAN_FRONTEND=noninteractive
# The services that packages here enable and start, which nothing needs running.
SERVICES="nginx"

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
# What operators run it with: signed editions (libsodium, minisign), the
# metrics parser of its tests, the OCI image and its run (buildah, umoci, runc).
SERVER="$SERVER libsodium-dev minisign python3-prometheus-client buildah umoci runc"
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

if [ "${1:-}" = --list ]; then
    # shellcheck disable=SC2086
    printf '%s\n' $NATIVE $OPTIONAL $WINDOWS $PACKAGING $BINDINGS $SERVER $ZEV $FHIR | sort -u
    exit 0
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

mkdir -p "$(dirname "$LOG")" 2>/dev/null || true
( : >>"$LOG" ) 2>/dev/null || LOG=/dev/null

# Whether service $1 starts at boot: its systemd unit wanted by a target, or
# a SysV start link in a multi-user runlevel.
enabled_at_boot() {
    for link in /etc/systemd/system/*.wants/"$1".service /etc/rc[2345].d/S[0-9][0-9]"$1"; do
        [ -e "$link" ] || [ -L "$link" ] && return 0
    done
    return 1
}

running() {
    if [ -d /run/systemd/system ]; then
        systemctl is-active --quiet "$1.service" 2>/dev/null
    else
        [ -x "/etc/init.d/$1" ] && "/etc/init.d/$1" status >/dev/null 2>&1
    fi
}

# Leaves each service of SERVICES that is installed neither enabled nor
# running: through systemctl where systemd runs, otherwise by its init script
# and the links that would start it at boot (systemd's and SysV's).
services_off() {
    for service in $SERVICES; do
        [ -e "/lib/systemd/system/$service.service" ] || [ -e "/etc/init.d/$service" ] || continue
        if ! enabled_at_boot "$service" && ! running "$service"; then
            step "$service: not enabled, not running"
            continue
        fi
        if [ "$(id -u)" -ne 0 ]; then
            step "warning: $service is enabled at boot or running; as root, this script disables and stops it"
            continue
        fi
        if [ -d /run/systemd/system ]; then
            systemctl disable --now "$service.service" >>"$LOG" 2>&1 ||
                fail "systemctl disable --now $service failed"
        else
            if running "$service"; then
                "/etc/init.d/$service" stop >>"$LOG" 2>&1 || fail "$service would not stop"
            fi
            rm -f /etc/systemd/system/*.wants/"$service".service
        fi
        if [ -x "/etc/init.d/$service" ]; then
            update-rc.d "$service" disable >>"$LOG" 2>&1 || fail "update-rc.d $service disable failed"
        fi
        enabled_at_boot "$service" && fail "$service is still enabled at boot"
        step "$service: disabled and stopped (the benchmark runs its own)"
    done
}

# While packages are installed, no service they bring is started: a
# policy-rc.d that refuses every start (exit status 101), unless the machine
# has one of its own, which is then left as it is.
POLICY=/usr/sbin/policy-rc.d
OUR_POLICY=no
no_starts() {
    [ -e "$POLICY" ] && return 0
    printf '#!/bin/sh\n# tools/install-deps.sh: no service starts while it installs packages.\nexit 101\n' \
        >"$POLICY" && chmod 0755 "$POLICY" && OUR_POLICY=yes
    trap 'starts_again' EXIT
}
starts_again() {
    [ "$OUR_POLICY" = yes ] && rm -f "$POLICY"
    OUR_POLICY=no
}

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
    services_off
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
    no_starts
    # shellcheck disable=SC2086
    apt-get install -y --no-install-recommends $MISSING >>"$LOG" 2>&1 \
        || { apt_update; apt-get install -y --no-install-recommends $MISSING >>"$LOG" 2>&1; } \
        || fail "apt-get install failed"
    starts_again
    # shellcheck disable=SC2086
    { mkdir -p "$(dirname "$INSTALLED")" && printf '%s\n' $MISSING >>"$INSTALLED"; } 2>/dev/null ||
        step "warning: cannot write the list of packages installed to $INSTALLED"
fi

# 3. Check the result.
for p in $NATIVE $WINDOWS $PACKAGING $BINDINGS $SERVER $ZEV $FHIR; do
    installed "$p" || fail "$p is still missing"
done
services_off
step "done"
