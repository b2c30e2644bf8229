#!/bin/sh
# zev install puts an edition where the library reads it, only once the
# library accepts it, the one it replaces kept as DICO-FR.ZEV.bak with its
# owner, mode and ACLs; --restore puts that one back. Run through
# tests/isolated.sh, in a mount namespace: a tmpfs of its own covers the
# machine's folder, so the machine's dictionary is never touched.
#
#   tests/isolated.sh sh tests/zev/install.sh ZEV WORK
#
# Exits 77 (a skip) when it is not inside isolated.sh's namespace.
set -eu

zev=$1 work=$2
skip=77
top=/var/lib/korvelle
suite=$top/hlx/coffre
installed=$suite/DICO-FR.ZEV

fail() {
    echo "install.sh: $*" >&2
    exit 1
}

if ! grep -q '^veltorix-isolated ' /proc/self/mounts; then
    echo "install.sh: skipped: no mount namespace to cover $top in" >&2
    exit $skip
fi
[ -d "$top" ] || mkdir "$top"
mount -t tmpfs -o size=2m,mode=0755 veltorix-install "$top"

rm -rf "$work"
mkdir -p "$work"
cd "$work"

# Three editions: the built-in one (A), the same with a new Version label
# (N), and A with one byte changed, which its digest no longer matches (B).
"$zev" export --builtin -o A.tsv
sed 's|Version : 01.07 - 06/11/2001|Version : 01.08 - 01/12/2026|' A.tsv >N.tsv
"$zev" import A.tsv -o A.ZEV >/dev/null
"$zev" import N.tsv -o N.ZEV >/dev/null
sed 's|Paris (75)|Paris (76)|' A.ZEV >B.ZEV
cmp -s A.ZEV B.ZEV && fail "B.ZEV is A.ZEV"
printf 'not a dictionary\r\n' >junk.ZEV

# The owner and the ACL entry that an install must keep, where this run can
# give them (root, not mapped into a user namespace; a file system with ACLs).
owner=
if chown 1234:1234 A.tsv 2>/dev/null; then owner=1234:1234; fi
acl=
if command -v setfacl >/dev/null && touch "$top/probe" &&
    setfacl -m u:1234:r "$top/probe" 2>/dev/null; then acl=user:1234:r--; fi
rm -f "$top/probe"
[ -n "$owner" ] || echo "install.sh: note: owner not checked (chown to another user refused here)"
[ -n "$acl" ] || echo "install.sh: note: ACL not checked (no setfacl, or no ACLs on tmpfs)"

# The machine's folder holding $1 as DICO-FR.ZEV ("-": nothing) and $2 as
# its backup ("-": none), DICO-FR.ZEV with mode 0640, and the owner and
# ACL above when they can be given.
state() {
    rm -rf "$top/hlx"
    mkdir -p "$suite"
    if [ "$1" != - ]; then
        cp "$1" "$installed"
        chmod 0640 "$installed"
        [ -z "$owner" ] || chown "$owner" "$installed"
        [ -z "$acl" ] || setfacl -m u:1234:r "$installed"
    fi
    if [ "$2" != - ]; then cp "$2" "$installed.bak"; fi
}

# What is in place, checked against the edition $1 and the backup $2 ("-":
# none), with the owner, mode and ACL kept when $3 is "kept".
placed() {
    cmp -s "$installed" "$1" || fail "$name: $installed is not $1"
    if [ "$2" = - ]; then
        [ ! -e "$installed.bak" ] || fail "$name: a backup was made"
    else
        cmp -s "$installed.bak" "$2" || fail "$name: $installed.bak is not $2"
    fi
    if [ "$3" = kept ]; then
        [ "$(stat -c %a "$installed")" = 640 ] ||
            fail "$name: mode $(stat -c %a "$installed"), not 640"
        [ -z "$owner" ] || [ "$(stat -c %u:%g "$installed")" = "$owner" ] ||
            fail "$name: owner $(stat -c %u:%g "$installed"), not $owner"
        [ -z "$acl" ] || getfacl -cp "$installed" 2>/dev/null | grep -qx "$acl" ||
            fail "$name: the ACL entry $acl was lost"
    fi
    for f in "$suite"/.*.zev-*; do
        [ -e "$f" ] && fail "$name: left behind: $f"
    done
    return 0
}

# name | before (installed, backup) | arguments | exit | output (grep -E) | after (installed, backup, attributes)
while IFS='|' read -r name before args want pattern after; do
    [ -n "$name" ] || continue
    # shellcheck disable=SC2086
    state $before
    status=0
    # shellcheck disable=SC2086
    "$zev" install $args >out 2>&1 || status=$?
    [ "$status" -eq "$want" ] || fail "$name: zev install $args exited $status, not $want: $(cat out)"
    grep -Eq "$pattern" out || fail "$name: the output does not match \"$pattern\": $(cat out)"
    # shellcheck disable=SC2086
    placed $after
done <<'EOF'
first install|- -|A.ZEV|0|^installed	/var/lib/korvelle/hlx/coffre/DICO-FR.ZEV$|A.ZEV - -
new edition|A.ZEV -|N.ZEV|0|previous edition	Version : 01.07 - 06/11/2001, kept as .*DICO-FR.ZEV.bak|N.ZEV A.ZEV kept
edition named|A.ZEV -|N.ZEV|0|^edition	Version : 01.08 - 01/12/2026$|N.ZEV A.ZEV kept
older backup replaced|A.ZEV junk.ZEV|N.ZEV|0|^installed|N.ZEV A.ZEV kept
digest mismatch refused|A.ZEV N.ZEV|B.ZEV|1|B.ZEV is not accepted by the library, load status 18 .*DICO-FR.ZEV is left as it was|A.ZEV N.ZEV kept
not a dictionary refused|A.ZEV -|junk.ZEV|1|junk.ZEV is not accepted by the library, load status|A.ZEV - kept
missing file|A.ZEV -|nothing.ZEV|2|cannot open nothing.ZEV|A.ZEV - kept
same edition left alone|A.ZEV N.ZEV|A.ZEV|0|the same file was in place already|A.ZEV N.ZEV kept
restore|N.ZEV A.ZEV|--restore|0|^previous edition	Version : 01.08 - 01/12/2026, kept as|A.ZEV N.ZEV kept
restore twice undoes it|A.ZEV N.ZEV|--restore|0|^edition	Version : 01.08 - 01/12/2026$|N.ZEV A.ZEV kept
restore without backup|A.ZEV -|--restore|1|no backup to restore: .*DICO-FR.ZEV.bak is not there|A.ZEV - kept
restore of a refused backup|A.ZEV B.ZEV|--restore|1|DICO-FR.ZEV.bak is not accepted by the library|A.ZEV B.ZEV kept
restore given a file|A.ZEV N.ZEV|--restore N.ZEV|2|takes no FILE|A.ZEV N.ZEV kept
no file|A.ZEV -||2|takes a FILE, or --restore|A.ZEV - kept
EOF

# A link in the machine's folder stays one: the file it points to is
# replaced, kept beside itself, and put back from there.
state - -
mkdir "$top/hlx/editions"
cp A.ZEV "$top/hlx/editions/current.ZEV"
ln -s ../editions/current.ZEV "$installed"
"$zev" install N.ZEV >out 2>&1 || fail "link: $(cat out)"
[ -L "$installed" ] || fail "link: $installed is no longer a link"
cmp -s "$top/hlx/editions/current.ZEV" N.ZEV || fail "link: the file it points to is not N.ZEV"
cmp -s "$top/hlx/editions/current.ZEV.bak" A.ZEV || fail "link: no backup beside the file: $(cat out)"
"$zev" install --restore >out 2>&1 || fail "link, --restore: $(cat out)"
cmp -s "$top/hlx/editions/current.ZEV" A.ZEV || fail "link, --restore: A.ZEV is not back"

# A first edition is readable by every user, whatever the umask.
state - -
(umask 077 && "$zev" install A.ZEV >/dev/null) || fail "umask 077: the install failed"
[ "$(stat -c %a "$installed")" = 644 ] || fail "umask 077: mode $(stat -c %a "$installed"), not 644"

# The library reads what was installed.
state A.ZEV -
"$zev" install N.ZEV >/dev/null
"$zev" version | grep -q '^version	Version : 01.08 - 01/12/2026$' ||
    fail "zev version does not answer from the edition installed: $("$zev" version)"
"$zev" version | grep -q '^load status	0' || fail "the edition installed is not used"

# Where the suite folder is missing, the library reads $WINDIR/DICO-FR.ZEV,
# and that is where the edition goes; with no WINDIR either, nowhere.
rm -rf "$top/hlx"
mkdir windows
WINDIR=$work/windows "$zev" install N.ZEV >out 2>&1 || fail "WINDIR: $(cat out)"
cmp -s windows/DICO-FR.ZEV N.ZEV || fail "WINDIR: not installed in \$WINDIR: $(cat out)"
status=0
"$zev" install N.ZEV >out 2>&1 || status=$?
[ "$status" -eq 2 ] && grep -q "no dictionary folder: .*create /var/lib/korvelle/hlx/coffre first" out ||
    fail "no folder: exit $status: $(cat out)"

# --root: the machine's folders under a tree, the machine's own untouched.
state A.ZEV -
mkdir -p image/var/lib/korvelle/hlx/coffre
"$zev" install --root image N.ZEV >out 2>&1 || fail "--root: $(cat out)"
cmp -s image/var/lib/korvelle/hlx/coffre/DICO-FR.ZEV N.ZEV || fail "--root: not in the tree"
placed A.ZEV - kept
status=0
"$zev" install --root empty-image N.ZEV >out 2>&1 || status=$?
[ "$status" -eq 2 ] && grep -q "create empty-image/var/lib/korvelle/hlx/coffre first" out ||
    fail "--root without the folder: exit $status: $(cat out)"

umount "$top"
echo "install.sh: passed"
