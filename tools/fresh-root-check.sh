#!/bin/sh
# Runs CI's two commands on a fresh minimal Debian 12 root and shows what
# they leave there: every path that appeared or changed outside build/, the
# Wine prefixes and the packages' files, the services enabled at boot and the
# processes still running once the commands have ended. Not run by CI: it
# installs every dependency into the new root, then builds and tests
# everything (about an hour on 7 cores).
#
#   sh tools/fresh-root-check.sh DIR [COMMIT]   make the root, run, report
#   sh tools/fresh-root-check.sh --report DIR   the report of the last run again
#   sh tools/fresh-root-check.sh --in DIR 'COMMAND'   a shell command in the
#                                      root, as the run's (to rerun a step)
#
# DIR, a folder outside the tree and /tmp, is made with debootstrap (minbase,
# bookworm, from $MIRROR, default deb.debian.org; then the host's
# /etc/apt/sources.list.d/debian.sources, where it has one) unless it already
# holds a root (one made by this script and not used since). git is installed into
# it, and COMMIT (default HEAD) cloned into DIR/root/veltorix from a bundle of
# this repository. Then .ci/run runs there as CI runs it (root, CI=true, no
# locale), in a mount and PID namespace of its own with the root's own /proc,
# /dev/pts and /dev/shm, on the host's network (its resolv.conf, and its
# certificate authorities of /usr/local/share/ca-certificates). Run it as root on a Debian
# machine with debootstrap and unshare; prefix it with taskset and nice to
# bound the cores it takes.
#
# Its files go to DIR.logs/, beside DIR: ci.log (the commands' output, each
# line timed), the snapshots of the root (before.txt, before the commands;
# deps.txt, once install-deps.sh is done; after.txt), what the run saw
# (facts.txt, processes.txt, shm.txt, enabled-*.txt) and report.txt, which it
# prints: the timings, the package counts and apt's cache, test-all's
# summary, tests/leftovers.sh's result, what appeared or changed while the
# packages were installed (their own scripts, install-deps.sh) and during the
# builds and tests, the services enabled at boot and the processes left.
# Exit status 0 when every suite passed and nothing was left, 1 otherwise.
set -eu

usage() { echo "usage: tools/fresh-root-check.sh DIR [COMMIT] | --report DIR | --in DIR COMMAND" >&2; exit 2; }
mode=run
case ${1:-} in --report|--in) mode=${1#--}; shift ;; esac
[ $# -ge 1 ] && [ $# -le 2 ] || usage
[ "$(id -u)" -eq 0 ] || { echo "fresh-root-check: must run as root" >&2; exit 2; }
src=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$1"
root=$(cd "$1" && pwd)
commit=${2:-HEAD}
case $root/ in "$src"/*|/tmp/*) echo "fresh-root-check: $root is inside the tree or /tmp" >&2; exit 2 ;; esac
logs=$root.logs
mkdir -p "$logs"
facts=$logs/facts.txt
now() { date -u +%s; }
fact() { printf '%s\n' "$*" | tee -a "$facts"; }
MIRROR=${MIRROR:-http://deb.debian.org/debian}
in_root() { chroot "$root" env -i HOME=/root PATH=/usr/sbin:/usr/bin:/sbin:/bin "$@"; }
packages() { in_root dpkg-query -W -f '${db:Status-Abbrev}\n' | grep -c '^ii'; }

# A snapshot of the root: every path but the kept ones (build/, the Wine
# prefixes and their server folder, apt's and dpkg's own files and logs),
# "path<TAB>type size mtime" (folders: their type only), sorted.
snapshot() {
    (cd "$root" && find . -xdev \( -path ./root/veltorix/build -o -path ./root/veltorix/.git \
        -o -path ./root/.wine-veltorix \
        -o -path ./root/.wine-veltorix64 -o -path './tmp/.wine-*' -o -path ./var/lib/dpkg \
        -o -path ./var/cache/apt -o -path ./var/lib/apt/lists -o -path ./var/log/apt \
        -o -path ./var/log/dpkg.log -o -path ./var/log/alternatives.log -o -path ./proc \
        -o -path ./sys -o -path ./dev \) -prune -o \( -type d -printf '/%P\t%y\n' \) \
        -o -printf '/%P\t%y %s %T@\n') | LC_ALL=C sort >"$1"
}
# The services enabled at boot: systemd's units, SysV's start links.
enabled() {
    { systemctl --root="$root" list-unit-files --state=enabled --no-legend 2>/dev/null | awk '{print $1}'
      ls "$root"/etc/rc[2345].d 2>/dev/null | sed -n 's/^S[0-9]*/rc.d: /p'; } | LC_ALL=C sort -u >"$1"
}

# Runs the shell command $1 in the root as root, with no locale, in a mount
# and PID namespace of its own: the root bound on itself (a mount point, as
# a machine's / is), its own /proc, /dev/pts and /dev/shm, /sys and /dev from
# the host.
enter() {
    unshare --mount --pid --fork --propagation private sh -c '
        r=$1
        mount --bind "$r" "$r"
        mount -t proc proc "$r/proc"
        mount --rbind /sys "$r/sys"
        mount --rbind /dev "$r/dev"
        mount -t devpts -o newinstance,ptmxmode=0666 devpts "$r/dev/pts"
        mount --bind "$r/dev/pts/ptmx" "$r/dev/ptmx"
        mount -t tmpfs -o mode=1777 tmpfs "$r/dev/shm"
        exec chroot "$r" env -i HOME=/root TERM=dumb \
            PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin sh -c "$2"
    ' sh "$root" "$1"
}

run() {
    : >"$facts"
    # 1. The root, and git to clone with.
    if [ ! -f "$root/etc/debian_version" ]; then
        t=$(now)
        debootstrap --variant=minbase bookworm "$root" "$MIRROR" >"$logs/debootstrap.log" 2>&1 ||
            { tail -n 20 "$logs/debootstrap.log" >&2; exit 1; }
        fact "debootstrap: $(($(now) - t)) s, $(packages) packages"
        # The host's package sources (updates and security beside the release).
        if [ -f /etc/apt/sources.list.d/debian.sources ]; then
            cp /etc/apt/sources.list.d/debian.sources "$root/etc/apt/sources.list.d/"
            rm -f "$root/etc/apt/sources.list"
        fi
    fi
    # The host's network: its resolver, and the certificate authorities of
    # its own (those a proxy on its way out may need), which ca-certificates
    # adds to the root's when install-deps.sh installs it.
    cp /etc/resolv.conf "$root/etc/resolv.conf"
    if [ -d /usr/local/share/ca-certificates ] && [ ! -d "$root/root/veltorix" ]; then
        mkdir -p "$root/usr/local/share/ca-certificates"
        cp -a /usr/local/share/ca-certificates/. "$root/usr/local/share/ca-certificates/"
    fi
    if [ ! -d "$root/root/veltorix" ]; then
        base=$(packages)
        in_root apt-get update >"$logs/git.log" 2>&1
        in_root apt-get install -y --no-install-recommends git >>"$logs/git.log" 2>&1
        fact "git, for the clone: $(($(packages) - base)) packages:" \
            $(sed -n 's/^Unpacking \([^ ]*\) .*/\1/p' "$logs/git.log")
        git -C "$src" bundle create "$root/root/veltorix.bundle" "$commit" >>"$logs/git.log" 2>&1 ||
            { tail -n 20 "$logs/git.log" >&2; exit 1; }
        in_root git -c advice.detachedHead=false clone -q /root/veltorix.bundle /root/veltorix
        rm -f "$root/root/veltorix.bundle"
        in_root apt-get clean
    fi
    fact "commit: $(in_root git -C /root/veltorix log -1 --format='%h %s')"
    fact "packages before: $(packages)"
    snapshot "$logs/before.txt"
    enabled "$logs/enabled-before.txt"

    # 2. CI's two commands, in a namespace of their own. The shell that runs
    # them is the namespace's first process: once .ci/run ends it waits for
    # /.done-seen (the processes still there are listed from here first), and
    # its end stops whatever is left.
    rm -f "$root/.ci-done" "$root/.done-seen" "$root/.ci-shm"
    t=$(now)
    enter "cd /root/veltorix && sh .ci/run; echo \$? >/.ci-done; ls -A /dev/shm >/.ci-shm
           while [ ! -e /.done-seen ]; do sleep 2; done" 2>&1 |
        while IFS= read -r line; do printf '%s %s\n' "$(date -u +%T)" "$line"; done >"$logs/ci.log" &
    ci=$!

    # The snapshot once install-deps.sh is done (build-all.sh's first build
    # has started), then the end of .ci/run.
    deps=""
    while [ ! -e "$root/.ci-done" ]; do
        # (a namespace that could not start writes no .ci-done)
        kill -0 "$ci" 2>/dev/null || { tail -n 20 "$logs/ci.log" >&2; exit 1; }
        if [ -z "$deps" ] && grep -q 'build-all: host$' "$logs/ci.log" 2>/dev/null; then
            deps=$(($(now) - t))
            snapshot "$logs/deps.txt"
            enabled "$logs/enabled-deps.txt"
            fact "packages after install-deps: $(packages); apt's cache: $(du -sh "$root/var/cache/apt/archives" | cut -f1)"
        fi
        sleep 5
    done
    fact ".ci/run: exit status $(cat "$root/.ci-done"), $(($(now) - t)) s"
    # Processes left in the namespace: those whose root is DIR, but its first
    # shell and the sleep it waits in.
    for p in /proc/[0-9]*; do
        [ "$(readlink "$p/root" 2>/dev/null)" = "$root" ] || continue
        cmd=$(tr '\0' ' ' <"$p/cmdline" 2>/dev/null) || continue
        case $cmd in "sh -c cd /root/veltorix"*|"sleep 2 ") continue ;; esac
        printf '%s %s\n' "${p#/proc/}" "$cmd"
    done >"$logs/processes.txt"
    cp "$root/.ci-shm" "$logs/shm.txt"
    touch "$root/.done-seen"
    wait "$ci" || true
    rm -f "$root/.ci-done" "$root/.done-seen" "$root/.ci-shm"
    [ -f "$logs/deps.txt" ] || { cp "$logs/before.txt" "$logs/deps.txt"; cp "$logs/enabled-before.txt" "$logs/enabled-deps.txt"; }
    snapshot "$logs/after.txt"
    enabled "$logs/enabled-after.txt"
    # (/bin, /sbin and /lib* are links into /usr: a package's /bin/x is /usr/bin/x.)
    cat "$root"/var/lib/dpkg/info/*.list | sed -n 'p; s#^/\(bin\|sbin\|lib[^/]*\)\(/\|$\)#/usr/\1\2#p' |
        LC_ALL=C sort -u >"$logs/package-files.txt"
    fact "packages after: $(packages); apt's cache: $(du -sh "$root/var/cache/apt/archives" | cut -f1)"
}

# Between two snapshots, outside the packages' files: the paths that
# appeared ("new"), or that changed ("changed": type, size or time).
differences() {
    LC_ALL=C join -t "$(printf '\t')" -a 2 -e NONE -o 0,1.2,2.2 "$1" "$2" |
        awk -F '\t' '$2 == "NONE" { print "new     " $1; next } $2 != $3 { print "changed " $1 }' |
        while IFS= read -r line; do printf '%s\t%s\n' "${line#????????}" "$line"; done |
        LC_ALL=C sort -t "$(printf '\t')" -k 1,1 | LC_ALL=C join -t "$(printf '\t')" -v 1 - "$logs/package-files.txt" |
        cut -f 2
}

report() {
    r=$logs/report.txt
    step_time() { # seconds from the first line of ci.log matching $1 to the first matching $2
        a=$(grep -m 1 -e "$1" "$logs/ci.log" | cut -c1-8); b=$(grep -m 1 -e "$2" "$logs/ci.log" | cut -c1-8)
        if [ -n "$a" ] && [ -n "$b" ]; then echo $(($(date -u -d "$b" +%s) - $(date -u -d "$a" +%s))); else echo "?"; fi
    }
    {
        cat "$facts"
        printf 'install-deps %s s; the builds %s s; test-all %s s\n' \
            "$(step_time 'install-deps: ' 'build-all: host$')" \
            "$(step_time 'build-all: host$' 'test-all: host \.\.\.')" \
            "$(step_time 'test-all: host \.\.\.' 'test-all: \(every suite passed\|failed\)')"
        printf '\ntest-all'"'"'s summary:\n'
        sed -n '/test-all: summary/,$p' "$logs/ci.log" | cut -c10-
        printf '\ntests/leftovers.sh:\n'
        sed 's/^/  /' "$root/root/veltorix/build/logs/test-leftovers.log" 2>/dev/null || echo "  (no log)"
        differences "$logs/before.txt" "$logs/deps.txt" >"$logs/differences-deps.txt"
        differences "$logs/deps.txt" "$logs/after.txt" >"$logs/differences-all.txt"
        # The caches that dpkg's triggers keep (the loader's, the manual
        # pages' index, debconf's) follow the packages that the consumers'
        # test installs and purges: they then list the machine's packages.
        triggers='^[a-z]* *\(/etc/ld\.so\.cache\|/var/cache/ldconfig/\|/var/cache/man/\|/var/cache/debconf/\)'
        grep -e "$triggers" "$logs/differences-all.txt" >"$logs/differences-triggers.txt" || true
        grep -v -e "$triggers" "$logs/differences-all.txt" >"$logs/differences-tests.txt" || true
        printf '\nwhile the packages were installed, outside their files: %s new, %s changed (%s)\n' \
            "$(grep -c '^new' "$logs/differences-deps.txt")" "$(grep -c '^changed' "$logs/differences-deps.txt")" \
            "$logs/differences-deps.txt"
        sed 's#^\(.\{8\}/[^/]*/[^/]*\).*#\1#' "$logs/differences-deps.txt" | LC_ALL=C sort -k 2 | uniq -c |
            sed 's/^/ /'
        printf 'during the builds and tests, outside build/, the Wine prefixes and the packages'"'"' files:\n'
        sed 's/^/  /' "$logs/differences-tests.txt"
        [ -s "$logs/differences-tests.txt" ] || echo "  nothing"
        printf 'the caches of dpkg'"'"'s triggers, after the consumers'"'"' test installed and purged its packages:\n'
        sed 's/^/  /' "$logs/differences-triggers.txt"
        printf 'in /dev/shm at the end: %s\n' "$(tr '\n' ' ' <"$logs/shm.txt")"
        printf 'services enabled at boot since before the commands:\n'
        LC_ALL=C comm -13 "$logs/enabled-before.txt" "$logs/enabled-after.txt" | sed 's/^/  /'
        printf '  nginx: %s; its SysV start links: %s\n' \
            "$(systemctl --root="$root" is-enabled nginx.service 2>/dev/null || true)" \
            "$(find "$root"/etc/rc[2345].d -name 'S[0-9]*nginx' 2>/dev/null | wc -l)"
        printf 'processes left once .ci/run ended:\n'
        sed 's/^/  /' "$logs/processes.txt"
        [ -s "$logs/processes.txt" ] || echo "  none"
    } >"$r"
    cat "$r"
    grep -q '^\.ci/run: exit status 0,' "$facts" && [ ! -s "$logs/differences-tests.txt" ] &&
        [ ! -s "$logs/shm.txt" ] && [ ! -s "$logs/processes.txt" ]
}

case $mode in
in) enter "$commit" ;;
*) [ "$mode" = report ] || run; report ;;
esac
