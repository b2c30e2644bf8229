#!/bin/sh
# The walk-through of doc/zev.md (PUBLISHING AN EDITION) runs as written:
# its commands ("    $ ..." lines), in order, in one shell, from a folder
# laid out as the top of the tree (build/host/zev), each with the exit status
# its line's comment gives ("# exit status N"; 0 otherwise). Run through
# tests/isolated.sh: the machine's folder that its last steps install into
# is then a tmpfs of the namespace's own.
#
#   tests/isolated.sh sh tests/zev/walkthrough.sh ZEV MANUAL WORK
#
# Exits 77 (a skip) when it is not inside isolated.sh's namespace.
set -eu

zev=$1 manual=$2 work=$3
skip=77

if ! grep -q '^veltorix-isolated ' /proc/self/mounts; then
    echo "walkthrough.sh: skipped: no mount namespace for the steps that install" >&2
    exit $skip
fi
# The walk-through's own install makes the folder; a tmpfs big enough for it.
[ -d /var/lib/korvelle ] || mkdir /var/lib/korvelle
mount -t tmpfs -o size=2m,mode=0755 veltorix-walkthrough /var/lib/korvelle

rm -rf "$work"
mkdir -p "$work/top/build/host"
ln -s "$zev" "$work/top/build/host/zev"

# The section's command lines, one a line.
sed -n '/^# PUBLISHING AN EDITION$/,/^# [A-Z]/p' "$manual" | sed -n 's/^    \$ //p' >"$work/commands"
[ -s "$work/commands" ] || { echo "walkthrough.sh: no commands in $manual" >&2; exit 1; }

# One script: each command, then its exit status checked.
{
    echo 'cd "$1"'
    n=0
    while IFS= read -r command; do
        n=$((n + 1))
        want=$(printf '%s\n' "$command" | sed -n 's/.*# exit status \([0-9]*\)$/\1/p')
        printf '%s\n' "$command"
        printf 's=$?; [ "$s" -eq %s ] || { echo "walkthrough.sh: step %s exited $s, not %s: %s" >&2; exit 1; }\n' \
            "${want:-0}" "$n" "${want:-0}" "$(printf '%s' "$command" | sed 's/[\\"$`]/\\&/g')"
    done <"$work/commands"
} >"$work/steps.sh"

status=0
sh "$work/steps.sh" "$work/top" >"$work/out" 2>&1 || status=$?
if [ "$status" -ne 0 ]; then
    cat "$work/out" >&2
    exit 1
fi
# What it made is what it says.
grep -q '^version	Version : 01.08 - 01/12/2026$' "$work/out" ||
    { echo "walkthrough.sh: zev version does not name the new edition:" >&2; cat "$work/out" >&2; exit 1; }
cmp -s "$work/top/build/NEW.ZEV" /var/lib/korvelle/hlx/coffre/DICO-FR.ZEV ||
    { echo "walkthrough.sh: the edition in place is not build/NEW.ZEV" >&2; exit 1; }
umount /var/lib/korvelle
echo "walkthrough.sh: $(wc -l <"$work/commands") commands ran as written"
