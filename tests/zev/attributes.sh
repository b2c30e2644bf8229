#!/bin/sh
# What a file carries survives zev seal, or the seal is refused with the file
# untouched: POSIX ACLs and extended attributes, and (as root, with another
# user to run zev as) the owner and the group.
#
#   tests/zev/attributes.sh acl|owner ZEV FIXTURES WORK
#
# Exits 77 (a skip) when the file system or the machine cannot show it:
# no ACLs or user extended attributes there; for owner, not root, or a WORK
# that another user cannot reach.
set -eu

what=$1 zev=$2 fixtures=$3 work=$4
skip=77

fail() {
    echo "attributes.sh: $*" >&2
    exit 1
}

# Runs zev, expecting exit status $1; its messages in $work/err.
expect() {
    want=$1
    shift
    status=0
    "$@" >"$work/out" 2>"$work/err" || status=$?
    [ "$status" -eq "$want" ] ||
        fail "$* exited $status, not $want: $(cat "$work/out" "$work/err")"
}

same() {
    cmp -s "$1" "$2" || fail "$1 and $2 differ"
}

leftovers() {
    for f in "$work"/.*.zev-* "$work"/*/.*.zev-*; do
        [ -e "$f" ] && fail "left behind: $f"
    done
    return 0
}

rm -rf "$work"
mkdir -p "$work"
cp "$fixtures/unsealed.ZEV" "$work/probe"

case $what in
acl)
    for tool in setfacl getfacl setfattr getfattr; do
        command -v $tool >/dev/null || { echo "$tool is missing" >&2; exit $skip; }
    done
    if ! setfacl -m u:12345:r "$work/probe" 2>/dev/null ||
        ! setfattr -n user.zev -v probe "$work/probe" 2>/dev/null; then
        echo "no ACLs or user extended attributes in $work" >&2
        exit $skip
    fi
    # An ACL that grants a user read, two attributes (one of binary bytes).
    f=$work/acl.ZEV
    cp "$fixtures/unsealed.ZEV" "$f"
    chmod 640 "$f"
    setfacl -m u:12345:r,g:12346:rw "$f"
    setfattr -n user.zev.note -v "kept" "$f"
    setfattr -n user.zev.bytes -v 0x00ff0a "$f"
    mode=$(stat -c %a "$f")
    getfacl -cp "$f" >"$work/acl.before"
    getfattr --absolute-names -d -e hex -m '^user\.' "$f" >"$work/attr.before"
    expect 0 "$zev" seal "$f"
    same "$f" "$fixtures/unsealed.sealed.ZEV"
    getfacl -cp "$f" >"$work/acl.after"
    getfattr --absolute-names -d -e hex -m '^user\.' "$f" >"$work/attr.after"
    same "$work/acl.before" "$work/acl.after"
    same "$work/attr.before" "$work/attr.after"
    [ "$(stat -c %a "$f")" = "$mode" ] || fail "the mode $mode became $(stat -c %a "$f")"

    # A folder whose default ACL a new file would inherit: the file keeps
    # its own (none), not the folder's.
    mkdir "$work/inherits"
    cp "$fixtures/unsealed.ZEV" "$work/inherits/plain.ZEV"
    chmod 644 "$work/inherits/plain.ZEV"
    setfacl -d -m u:12345:rwx "$work/inherits"
    expect 0 "$zev" seal "$work/inherits/plain.ZEV"
    getfacl -c "$work/inherits/plain.ZEV" | grep -q 12345 && fail "plain.ZEV got the folder's default ACL"
    [ "$(stat -c %a "$work/inherits/plain.ZEV")" = 644 ] || fail "plain.ZEV changed its mode"

    # export and import write with the same care.
    expect 0 "$zev" export "$fixtures/small.ZEV" -o "$work/small.tsv"
    setfacl -m u:12345:r "$work/small.tsv"
    expect 0 "$zev" export "$fixtures/small.ZEV" -o "$work/small.tsv"
    getfacl -c "$work/small.tsv" | grep -q "user:12345:r--" || fail "export dropped the ACL"
    cp "$fixtures/small.ZEV" "$work/imported.ZEV"
    setfattr -n user.zev.note -v kept "$work/imported.ZEV"
    expect 0 "$zev" import "$work/small.tsv" -o "$work/imported.ZEV"
    [ "$(getfattr --absolute-names --only-values -n user.zev.note "$work/imported.ZEV")" = kept ] ||
        fail "import dropped the extended attribute"
    ;;
owner)
    [ "$(id -u)" -eq 0 ] || { echo "not root: no other owner to try" >&2; exit $skip; }
    command -v setpriv >/dev/null || { echo "setpriv is missing" >&2; exit $skip; }
    # Users 1001, 1002 and group 1003 need not exist: numbers will do.
    shared=$work/shared
    mkdir "$shared"
    chmod 1777 "$shared"
    as_other() { setpriv --reuid=1001 --regid=1001 --clear-groups "$@"; }
    if ! as_other sh -c 'test -w "$1" && test -x "$2"' sh "$shared" "$zev" 2>/dev/null; then
        echo "user 1001 cannot reach $shared or run $zev" >&2
        exit $skip
    fi

    # Sealed by root, a file keeps its owner, group and set-group-ID mode.
    f=$shared/owned.ZEV
    cp "$fixtures/unsealed.ZEV" "$f"
    chown 1002:1003 "$f"
    chmod 2664 "$f"
    expect 0 "$zev" seal "$f"
    [ "$(stat -c %u:%g:%a "$f")" = 1002:1003:2664 ] || fail "owned.ZEV is now $(stat -c %u:%g:%a "$f")"
    same "$f" "$fixtures/unsealed.sealed.ZEV"

    # Sealed by another user who may write it, it cannot keep them: refused.
    cp "$fixtures/unsealed.ZEV" "$f"
    chown 1002:1003 "$f"
    chmod 666 "$f"
    expect 1 as_other "$zev" seal "$f"
    grep -q "owned.ZEV belongs to user 1002 and group 1003; a file written by this user (1001) cannot keep them" "$work/err" ||
        fail "the refusal does not say why: $(cat "$work/err")"
    [ "$(stat -c %u:%g:%a "$f")" = 1002:1003:666 ] || fail "owned.ZEV is now $(stat -c %u:%g:%a "$f")"
    same "$f" "$fixtures/unsealed.ZEV"

    # An attribute that only root may set cannot be kept by its owner.
    g=$shared/secured.ZEV
    cp "$fixtures/unsealed.ZEV" "$g"
    chown 1001:1001 "$g"
    if setfattr -n security.zevtest -v 1 "$g" 2>/dev/null; then
        expect 1 as_other "$zev" seal "$g"
        grep -q "has its extended attribute security.zevtest, which its new content cannot keep" "$work/err" ||
            fail "the refusal does not say why: $(cat "$work/err")"
        same "$g" "$fixtures/unsealed.ZEV"
        [ "$(getfattr --absolute-names --only-values -n security.zevtest "$g")" = 1 ] || fail "the attribute is gone"
    fi
    # Its owner seals it (attributes of its own only).
    cp "$fixtures/unsealed.ZEV" "$shared/mine.ZEV"
    chown 1001:1001 "$shared/mine.ZEV"
    expect 0 as_other "$zev" seal "$shared/mine.ZEV"
    [ "$(stat -c %u:%g "$shared/mine.ZEV")" = 1001:1001 ] || fail "mine.ZEV changed owner"
    ;;
*)
    fail "acl or owner, not $what"
    ;;
esac
leftovers
rm -rf "$work"
