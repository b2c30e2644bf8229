#!/bin/sh
# The systemd unit as the package installs it, with its ExecStart on the
# built program: systemd-analyze verify passes (its manual page found too,
# when man is there), and its exposure rating is "OK" or better.
#
#   sh tests/server/unit.sh UNIT PROGRAM MANUAL.8.gz
# Exit 77 (skipped) without systemd-analyze.
set -eu
unit=$1
program=$2
manual=$3
if ! command -v systemd-analyze >/dev/null 2>&1; then
    echo "unit.sh: no systemd-analyze: skipped" >&2
    exit 77
fi
work=$(mktemp -d)
# systemd-analyze marks the units loaded in /run/systemd/systemd-units-load,
# as systemd itself does at boot; where systemd does not run (a container, a
# chroot), that file and its folder are this test's and go with it.
made=""
for path in /run/systemd /run/systemd/systemd-units-load; do
    [ -e "$path" ] || made="$path $made"
done
trap 'rm -rf "$work"; for path in $made; do rm -f "$path" 2>/dev/null || rmdir "$path" 2>/dev/null || true; done' EXIT
sed "s|/usr/bin/veltorix-fhir|$program|" "$unit" >"$work/veltorix-fhir.service"
man=no
if command -v man >/dev/null 2>&1 && [ -f "$manual" ]; then
    mkdir -p "$work/man/man8"
    cp "$manual" "$work/man/man8/"
    man=yes
fi
# The bounds that keep slow clients and large answers from exhausting the machine.
for setting in LimitNOFILE MemoryMax; do
    grep -q "^$setting=" "$unit" || { echo "unit.sh: the unit sets no $setting" >&2; exit 1; }
done
MANPATH="$work/man" systemd-analyze verify --man="$man" "$work/veltorix-fhir.service"
echo "systemd-analyze verify: passed (manual page checked: $man)"
rating=$(systemd-analyze security --offline=yes "$work/veltorix-fhir.service" 2>/dev/null |
    sed -n 's/.*Overall exposure level for veltorix-fhir.service: *//p')
echo "exposure: $rating"
case $rating in
*" OK"* | *SAFE* | *PERFECT*) ;;
*) echo "unit.sh: exposure \"$rating\" is worse than OK" >&2; exit 1 ;;
esac
