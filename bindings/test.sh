#!/bin/sh
# Runs the tests of the Python, C# and Pascal bindings against a built
# library, each set through tests/isolated.sh, since the library reads the
# machine's dictionary file; and checks every binding's declarations, Visual
# Basic's included, against the C header:
#
#   sh bindings/test.sh [LIBRARY]     (default: build/host/libveltorix.so)
#
# VELTORIX_ZEV names the zev built with it (default: found beside the
# library); the Python tests compare their strings with its output. What the
# C# and Pascal tests compile goes to build/bindings/. Exit status: 0 when
# every set passed or was skipped, 1 otherwise.
set -eu
cd "$(dirname "$0")/.."
root=$(pwd)

library=$(realpath "${1:-build/host/libveltorix.so}")
[ -f "$library" ] || { printf 'bindings: no library at %s\n' "$library" >&2; exit 1; }
libdir=$(dirname "$library")
if [ -z "${VELTORIX_ZEV:-}" ]; then
    for z in "$libdir/zev"; do
        [ -x "$z" ] && VELTORIX_ZEV=$z && break
    done
fi
VELTORIX_LIBRARY=$library
export VELTORIX_LIBRARY VELTORIX_ZEV
out=$root/build/bindings
mkdir -p "$out/dotnet" "$out/pascal"

failed=""
set_of() {
    name=$1
    shift
    printf -- '-- bindings: %s\n' "$name"
    rc=0
    "$@" || rc=$?
    case $rc in
        0) printf -- '-- bindings: %s passed\n' "$name" ;;
        77) printf -- '-- bindings: %s skipped (no isolated run here)\n' "$name" ;;
        *) printf -- '-- bindings: %s FAILED\n' "$name"; failed="$failed $name" ;;
    esac
}

python_tests() (
    cd "$root/bindings/python"
    PYTHONDONTWRITEBYTECODE=1 sh "$root/tests/isolated.sh" \
        /usr/bin/python3 -m pytest -q -p no:cacheprovider
)

dotnet_tests() {
    mcs -codepage:utf8 -warnaserror -out:"$out/dotnet/VeltorixTests.exe" \
        "$root/bindings/dotnet/Veltorix.cs" "$root/bindings/dotnet/tests/VeltorixTests.cs" \
        || return 1
    # Mono sends the library's name to the file under test.
    printf '<configuration>\n  <dllmap dll="veltorix" target="%s"/>\n</configuration>\n' \
        "$library" >"$out/dotnet/VeltorixTests.exe.config"
    sh "$root/tests/isolated.sh" mono "$out/dotnet/VeltorixTests.exe"
}

pascal_tests() {
    # Linked against the library's folder, which the program also searches at run time.
    fpc -vw -Sew -FU"$out/pascal" -FE"$out/pascal" -Fu"$root/bindings/pascal" \
        -Fl"$libdir" -k-rpath -k"$libdir" "$root/bindings/pascal/tests/veltorix_test.pas" \
        >"$out/pascal/build.log" 2>&1 || { cat "$out/pascal/build.log"; return 1; }
    sh "$root/tests/isolated.sh" "$out/pascal/veltorix_test"
}

# Reads the declarations of every binding, Visual Basic's too; loads nothing.
declaration_tests() (
    cd "$root/bindings"
    PYTHONDONTWRITEBYTECODE=1 /usr/bin/python3 -m pytest -q -p no:cacheprovider declarations_test.py
)

set_of declarations declaration_tests
set_of python python_tests
set_of dotnet dotnet_tests
set_of pascal pascal_tests

if [ -n "$failed" ]; then
    printf 'bindings: failed:%s\n' "$failed"
    exit 1
fi
