#!/bin/sh
# What a run of tools/build-all.sh and tools/test-all.sh left outside build/:
# the files under the system's temporary folders (/tmp, /var/tmp, /dev/shm)
# and the home folder that were not there before, and the files of the
# source tree that git does not know, outside build/. The Wine prefixes the Windows tests run in
# ($HOME/.wine-veltorix, $HOME/.wine-veltorix64, or the build's own) and
# Wine's server folders (/tmp/.wine-UID) are kept on purpose and not listed.
#
#   sh tests/leftovers.sh before FILE   the list of what is there now, in FILE
#   sh tests/leftovers.sh after FILE    what is there now that FILE does not list;
#                                       exit status 1 when there is any
#
# build-all.sh writes build/logs/outside-before.txt once install-deps.sh is
# done (the packages' own scripts may add to the home folder) and before it
# builds;
# test-all.sh, under CI, ends with the comparison.
set -eu

if [ $# -ne 2 ] || { [ "$1" != before ] && [ "$1" != after ]; }; then
    echo "usage: tests/leftovers.sh before|after FILE" >&2
    exit 2
fi
what=$1 list=$2
top=$(cd "$(dirname "$0")/.." && pwd)
HOME=${HOME:-$(getent passwd "$(id -u)" | cut -d: -f6)}

# Every path under the temporary folders and HOME, but the kept ones and the tree itself
# (under HOME it may be), one a line, sorted.
outside() {
    for base in /tmp /var/tmp /dev/shm "$HOME"; do
        [ -d "$base" ] || continue
        find "$base" -xdev \( -path "$top" -o -path "$HOME/.wine-veltorix" \
            -o -path "$HOME/.wine-veltorix64" -o -path "/tmp/.wine-*" \) -prune \
            -o -print 2>/dev/null
    done | LC_ALL=C sort -u
}

if [ "$what" = before ]; then
    mkdir -p "$(dirname "$list")"
    outside >"$list"
    exit 0
fi

[ -f "$list" ] || { echo "leftovers.sh: $list is not there (build-all.sh writes it)" >&2; exit 2; }
left=$(outside | LC_ALL=C comm -13 "$list" -)
# The tree: what git does not know, outside build/.
if command -v git >/dev/null 2>&1 && git -C "$top" rev-parse --git-dir >/dev/null 2>&1; then
    tree=$(git -C "$top" ls-files -z --others --directory | tr '\0' '\n' |
        grep -v '^build/' || true)
    [ -z "$tree" ] || left=$(printf '%s\n%s' "$left" "$(printf '%s\n' "$tree" | sed "s|^|$top/|")")
fi
left=$(printf '%s\n' "$left" | sed '/^$/d')
if [ -z "$left" ]; then
    echo "leftovers.sh: nothing left outside build/ and the Wine prefixes"
    exit 0
fi
echo "leftovers.sh: FAILED: left outside build/ and the Wine prefixes:"
printf '%s\n' "$left" | sed 's/^/  /'
exit 1
