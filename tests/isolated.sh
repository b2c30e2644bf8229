#!/bin/sh
# Runs a command where no dictionary file installed on this machine can
# reach the library: the tests that go through the real platform on Linux
# run through it, so that their results never depend on the machine.
#
#   tests/isolated.sh COMMAND [ARGS...]
#
# The library looks for /var/lib/korvelle/hlx/coffre/DICO-FR.ZEV, and for
# $WINDIR/DICO-FR.ZEV when that folder is missing. COMMAND runs with WINDIR
# unset (a test that wants a WINDIR sets its own) and, in a mount namespace
# of its own (unshare -m as root, unshare -rm otherwise), with an empty tmpfs
# over /var/lib/korvelle, or over /var/lib when there is no such folder: the
# suite folder is then missing, whatever the rest of the machine does while
# COMMAND runs, and nothing of it is seen outside.
#
# When no namespace can be had, COMMAND runs as it is, unless a dictionary
# file is there: then the script names it and exits 77, which ctest counts as
# a skip (SKIP_RETURN_CODE 77). Otherwise the exit status is COMMAND's.
set -eu

suite=/var/lib/korvelle/hlx/coffre
skip=77

if [ $# -eq 0 ]; then
    echo "usage: tests/isolated.sh COMMAND [ARGS...]" >&2
    exit 2
fi

# The folder that the empty tmpfs covers.
hidden=/var/lib/korvelle
[ -d "$hidden" ] || hidden=/var/lib

# Inside the new namespace: cover the folder, then become COMMAND.
if [ "${VELTORIX_ISOLATED_STEP:-}" = inside ]; then
    unset VELTORIX_ISOLATED_STEP
    mount -t tmpfs -o size=64k,mode=0755 veltorix-isolated "$hidden"
    exec "$@"
fi
unset WINDIR

# Whether this process may have a mount namespace of its own, and mount in it.
for how in "-m" "-rm"; do
    if unshare $how --propagation private \
            sh -c 'mount -t tmpfs -o size=64k veltorix-probe "$1"' sh "$hidden" \
            >/dev/null 2>&1; then
        export VELTORIX_ISOLATED_STEP=inside
        exec unshare $how --propagation private sh "$0" "$@"
    fi
done

# No namespace: only a machine without a dictionary file gives the results
# the command expects. Listing a program's test cases reads no file.
case " $* " in
*" --gtest_list_tests "*) exec "$@" ;;
esac
if [ -e "$suite/DICO-FR.ZEV" ]; then
    echo "isolated.sh: skipped: $suite/DICO-FR.ZEV is installed on this machine and no" \
        "mount namespace could hide it" >&2
    exit $skip
fi
exec "$@"
