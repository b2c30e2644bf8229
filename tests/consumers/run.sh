#!/bin/sh
# Builds and runs programs of integrators against each installed form of the
# library; every one must print "Paris (75)".
#
#   sh tests/consumers/run.sh host     the CMake package and pkg-config, on
#                                      `cmake --install build/host` and on
#                                      that tree moved elsewhere; the
#                                      library added with add_subdirectory
#   sh tests/consumers/run.sh python   the Python binding pip-installed,
#                                      offline, into a new venv that sees
#                                      Debian's setuptools and wheel; and on
#                                      PYTHONPATH; neither writes into the
#                                      source tree
#   sh tests/consumers/run.sh debs     the Debian packages of build/host/packages
#                                      checked by lintian, installed with
#                                      dpkg -i, `zev label G09 75`, the
#                                      pkg-config consumer and `import
#                                      veltorix` (python3-veltorix), then removed
#                                      (changes the machine: root only, and only
#                                      when none of them is installed already)
#   sh tests/consumers/run.sh win32    the ZIP of build/win32/packages unpacked
#   sh tests/consumers/run.sh win64    (win64: build/win64): a caller built by
#                                      clang-cl and lld-link against VELTORIX.lib
#                                      and one by mingw-w64 against
#                                      libveltorix.dll.a, and examples/lookup.c
#                                      by README.txt's mingw-w64 line, run under
#                                      Wine in the folder of the unpacked files
#
# tools/build-all.sh must have run (with the packages). Programs that use the
# real platform on Linux run through tests/isolated.sh (exit 77: skipped).
# Prints one line per consumer; exits 1 when any failed.
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
here=$root/tests/consumers
work=$(mktemp -d "${TMPDIR:-/tmp}/veltorix-consumers.XXXXXX")
failed=0
cleanup_steps=""
cleanup() {
    for step in $cleanup_steps; do
        "$step" || true
    done
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM

say() { printf 'consumers: %s\n' "$*"; }

# result NAME COMMAND...: runs a consumer; its output must be "Paris (75)".
result() {
    name=$1
    shift
    rc=0
    # The program's own exit status, then its output without the CRs that
    # Windows programs print.
    out=$("$@" 2>&1) || rc=$?
    out=$(printf '%s' "$out" | tr -d '\r')
    if [ "$rc" -eq 77 ]; then
        say "$name: skipped ($out)"
    elif [ "$rc" -eq 0 ] && [ "$out" = "Paris (75)" ]; then
        say "$name: Paris (75)"
    else
        say "$name: FAILED (exit $rc): $out"
        failed=1
    fi
}

# quiet LOG COMMAND...: a build step; its output goes to LOG, shown on failure.
quiet() {
    log=$1
    shift
    if ! "$@" >"$log" 2>&1; then
        tail -n 30 "$log"
        return 1
    fi
}

isolated="sh $root/tests/isolated.sh"
cc=${CC:-cc}

# The C example, examples/lookup.c, built from the top of the tree by the
# README's lines, which name it build/lookup: here "$lookup".
# example NAME LINES [RUNNER]: LINES build it; run (by RUNNER, such as
# "env LD_LIBRARY_PATH=..."), it must print "Paris (75)" for G09 75, and
# refuse G10 1 with exit status 1.
example() {
    name="examples/lookup.c, $1"
    lookup=$work/lookup-$(printf '%s' "$1" | tr -c 'a-z0-9' -)
    if ! (cd "$root" && quiet "$lookup.log" env lookup="$lookup" sh -c "set -e; $2"); then
        say "$name: FAILED to build"
        failed=1
        return
    fi
    rc=0
    out=$(${3:-} $isolated "$lookup" G09 75 2>"$lookup.err") || rc=$?
    if [ "$rc" -eq 77 ]; then
        say "$name: skipped ($out)"
        return
    fi
    if [ "$rc" -ne 0 ] || [ "$out" != "Paris (75)" ]; then
        say "$name: FAILED (exit $rc): $out $(cat "$lookup.err")"
        failed=1
        return
    fi
    rc=0
    ${3:-} $isolated "$lookup" G10 1 >/dev/null 2>"$lookup.err" || rc=$?
    if [ "$rc" -ne 1 ] || ! grep -q '^lookup: table G10 is not in the dictionary$' "$lookup.err"; then
        say "$name, G10 1: FAILED (exit $rc): $(cat "$lookup.err")"
        failed=1
        return
    fi
    say "$name: Paris (75)"
}

host() {
    build=$root/build/host
    prefix=$work/prefix
    quiet "$work/install.log" cmake --install "$build" --prefix "$prefix" \
        || { say "cmake --install build/host: FAILED"; failed=1; return; }

    # The installed tree, then the same tree moved (the installed one gone):
    # both the CMake package and the pkg-config file find everything from
    # where they are.
    top=$prefix
    for tree in installed moved; do
        if [ "$tree" = moved ]; then
            top=$work/moved/elsewhere
            mkdir -p "$work/moved"
            mv "$prefix" "$top"
        fi
        if quiet "$work/package-$tree.log" cmake -S "$here/cmake_package" -B "$work/package-$tree" \
                -DCMAKE_PREFIX_PATH="$top" -DCMAKE_BUILD_TYPE=Release \
            && quiet "$work/package-$tree-build.log" cmake --build "$work/package-$tree"; then
            result "find_package(veltorix), veltorix::veltorix ($tree tree)" \
                $isolated "$work/package-$tree/consumer"
        else
            say "find_package(veltorix) ($tree tree): FAILED to build"
            failed=1
        fi

        pc=$(find "$top" -name veltorix.pc | head -n 1)
        libdir=$(dirname "$(dirname "$pc")")
        if flags=$(PKG_CONFIG_PATH=$libdir/pkgconfig pkg-config --cflags --libs veltorix) \
            && quiet "$work/pc-$tree.log" $cc -o "$work/pc_consumer_$tree" "$here/consumer.c" $flags; then
            result "pkg-config --cflags --libs veltorix ($tree tree)" \
                env LD_LIBRARY_PATH="$libdir" $isolated "$work/pc_consumer_$tree"
        else
            say "pkg-config ($tree tree): FAILED to build"
            failed=1
        fi
    done

    example "the build tree" \
        'cc -Iinclude -o "$lookup" examples/lookup.c -Lbuild/host -lveltorix -Wl,-rpath,"$PWD/build/host"'
    example "an installed prefix, LD_LIBRARY_PATH" "export PKG_CONFIG_PATH='$libdir/pkgconfig'
        "'cc -o "$lookup" examples/lookup.c $(pkg-config --cflags --libs veltorix)' \
        "env LD_LIBRARY_PATH=$libdir"
    example "an installed prefix, rpath" "export PKG_CONFIG_PATH='$libdir/pkgconfig'
        "'cc -o "$lookup" examples/lookup.c $(pkg-config --cflags --libs veltorix) -Wl,-rpath,"$(pkg-config --variable=libdir veltorix)"'

    jobs=$(nproc 2>/dev/null || echo 2)
    if quiet "$work/sub.log" cmake -S "$here/subproject" -B "$work/sub" \
            -DVELTORIX_SOURCE_DIR="$root" -DCMAKE_BUILD_TYPE=Release \
        && quiet "$work/sub-build.log" cmake --build "$work/sub" -j "$jobs"; then
        result "add_subdirectory(veltorix)" $isolated "$work/sub/consumer"
    else
        say "add_subdirectory: FAILED to build"
        failed=1
    fi
}

# What the tree's untracked and ignored files are under bindings/ (nothing
# when the sources are not a git checkout).
bindings_state() {
    git -C "$root" status --porcelain --ignored --untracked-files=all -- bindings 2>/dev/null || true
}

# The label of G09 75 through the binding, from the module in the folder
# that its first argument names.
python_label='import sys, veltorix
assert veltorix.__file__.startswith(sys.argv[1] + "/"), veltorix.__file__
print(veltorix.label("G09", "75"))'

python_routes() {
    py=/usr/bin/python3
    before=$(bindings_state)
    # A new venv that sees Debian's setuptools and wheel, and pip kept from
    # the network: the README's offline route.
    if quiet "$work/venv.log" $py -m venv --system-site-packages "$work/venv" \
        && quiet "$work/pip.log" env PIP_NO_INDEX=1 PIP_DISABLE_PIP_VERSION_CHECK=1 \
            "$work/venv/bin/pip" install --no-build-isolation "$root/bindings/python"; then
        result "pip install --no-build-isolation ./bindings/python (venv)" \
            env VELTORIX_LIBRARY="$root/build/host/libveltorix.so" $isolated \
            "$work/venv/bin/python" -c "$python_label" "$work/venv/lib"
    else
        say "pip install ./bindings/python in a venv: FAILED"
        failed=1
    fi
    result "PYTHONPATH=bindings/python" \
        env PYTHONPATH="$root/bindings/python" PYTHONPYCACHEPREFIX="$work/pycache" \
            VELTORIX_LIBRARY="$root/build/host/libveltorix.so" $isolated \
            $py -c "$python_label" "$root/bindings/python"
    after=$(bindings_state)
    if [ "$before" = "$after" ]; then
        say "the source tree: nothing written under bindings/"
    else
        say "the source tree: FAILED, written under bindings/: $(echo "$after" | tr '\n' ' ')"
        failed=1
    fi
}

deb_packages="veltorix-fhir python3-veltorix zev libveltorix-dev libveltorix5"
remove_debs() {
    dpkg --purge $deb_packages >"$work/dpkg-r.log" 2>&1 || { tail -n 20 "$work/dpkg-r.log"; return 1; }
    say "dpkg --purge: removed $deb_packages"
}
# dpkg, retried while another dpkg or apt holds its lock.
dpkg_retrying() {
    tries=0
    until dpkg "$@" >"$work/dpkg.log" 2>&1; do
        tries=$((tries + 1))
        if [ "$tries" -ge 30 ] || ! grep -q 'lock' "$work/dpkg.log"; then
            tail -n 20 "$work/dpkg.log"
            return 1
        fi
        sleep 5
    done
}

# The service's package: the dictionary folder it made (root's, 0755), and
# the service answering: the one systemd started, where systemd runs, on the
# unit's port; otherwise the program run here on a free port.
fhir_package() {
    folder=/var/lib/korvelle/hlx/coffre
    mode=$(stat -c '%U:%G %a' "$folder" 2>/dev/null || echo missing)
    if [ "$mode" = "root:root 755" ]; then
        say "veltorix-fhir package: made $folder (root:root, 0755)"
    else
        say "veltorix-fhir package: FAILED, $folder is $mode, not root:root 755"
        failed=1
    fi
    if [ -d /run/systemd/system ] && systemctl is-active --quiet veltorix-fhir.service; then
        port=$(sed -n 's/^ExecStart=.*--listen [^ ]*:\([0-9]*\).*/\1/p' /usr/lib/systemd/system/veltorix-fhir.service)
        if curl -fsS "http://127.0.0.1:$port/healthz" >/dev/null 2>&1; then
            say "veltorix-fhir package: systemd started veltorix-fhir.service; it answers on 127.0.0.1:$port"
        else
            say "veltorix-fhir package: FAILED, veltorix-fhir.service is active but 127.0.0.1:$port does not answer"
            failed=1
        fi
        return
    fi
    out=$work/fhir-package.out
    /usr/bin/veltorix-fhir --listen 127.0.0.1:0 >"$out" 2>"$work/fhir-package.log" &
    pid=$!
    url=""
    for _ in $(seq 100); do
        url=$(sed -n 's/^listening on //p' "$out")
        [ -n "$url" ] && break
        sleep 0.1
    done
    if [ -n "$url" ] && curl -fsS "${url}metadata" >/dev/null 2>&1; then
        say "veltorix-fhir package: no systemd here; /usr/bin/veltorix-fhir answers on ${url#http://}"
    else
        say "veltorix-fhir package: FAILED, /usr/bin/veltorix-fhir does not answer"
        tail -n 5 "$work/fhir-package.log"
        failed=1
    fi
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
}

debs() {
    if [ "$(id -u)" -ne 0 ] || ! command -v dpkg >/dev/null 2>&1; then
        say "Debian packages: skipped (needs root and dpkg)"
        return
    fi
    for p in $deb_packages; do
        if dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'installed'; then
            say "Debian packages: skipped ($p is installed on this machine already)"
            return
        fi
    done
    set -- "$root"/build/host/packages/*.deb
    if [ ! -e "$1" ]; then
        say "Debian packages: FAILED (none in build/host/packages)"
        failed=1
        return
    fi
    if command -v lintian >/dev/null 2>&1; then
        # Errors and warnings fail, but for a tag that is not the packages'
        # to mend: the changelog of a first upload to Debian names the bug
        # that asked for the package. Lintian's own scratch files (which it
        # leaves behind) go to the work folder, removed at the end.
        not_ours=initial-upload-closes-no-bugs
        mkdir -p "$work/lintian-tmp"
        if TMPDIR=$work/lintian-tmp lintian --fail-on error,warning --suppress-tags "$not_ours" "$@" \
                >"$work/lintian.log" 2>&1; then
            say "lintian: no errors or warnings (but $not_ours)"
        else
            grep '^[EW]: ' "$work/lintian.log" | tail -n 20
            say "lintian: FAILED"
            failed=1
        fi
    fi
    if ! dpkg_retrying -i "$@"; then
        say "dpkg -i: FAILED"
        failed=1
        dpkg --purge $deb_packages >/dev/null 2>&1 || true
        return
    fi
    cleanup_steps="remove_debs $cleanup_steps"
    say "dpkg -i: $(echo "$@" | tr ' ' '\n' | sed 's|.*/||' | tr '\n' ' ')"
    result "zev label G09 75 (/usr/bin/zev)" $isolated /usr/bin/zev label G09 75
    if quiet "$work/deb-pc.log" sh -c "$cc -o '$work/deb_consumer' '$here/consumer.c' \$(pkg-config --cflags --libs veltorix)"; then
        result "pkg-config against the packages" $isolated "$work/deb_consumer"
    else
        say "pkg-config against the packages: FAILED to build"
        failed=1
    fi
    # Debian's python3 finds the module in dist-packages, and the module the
    # library by its SONAME.
    result "import veltorix (python3-veltorix)" env -u VELTORIX_LIBRARY -u PYTHONPATH \
        $isolated /usr/bin/python3 -c "$python_label" /usr/lib/python3/dist-packages/veltorix
    example "the Debian packages" 'cc -o "$lookup" examples/lookup.c $(pkg-config --cflags --libs veltorix)'
    fhir_package
    cleanup_steps=$(echo "$cleanup_steps" | sed 's/remove_debs//')
    remove_debs || failed=1
    # Removal takes the byte-code that installation compiled with it.
    if [ -e /usr/lib/python3/dist-packages/veltorix ]; then
        say "dpkg --purge: FAILED, left /usr/lib/python3/dist-packages/veltorix:" \
            "$(find /usr/lib/python3/dist-packages/veltorix | tr '\n' ' ')"
        failed=1
    fi
}

stop_wine() {
    WINEPREFIX=$wine_prefix WINEARCH=$wine_arch sh "$root/tools/wine-warm.sh" --stop >/dev/null 2>&1
}

windows() {
    preset=$1
    build=$root/build/$preset
    # KERNEL32's import library: on 64-bit the names are plain (no @N); on
    # 32-bit the stdcall names, which -k makes the DLL's undecorated exports.
    if [ "$preset" = win64 ]; then
        triple=x86_64-w64-mingw32 machine=i386:x86-64 target=x86_64-pc-windows-msvc
        mingw_flags="" def_edit='s/@[0-9]*$//' kill_at=""
    else
        triple=i686-w64-mingw32 machine=i386 target=i686-pc-windows-msvc
        mingw_flags="-Wl,--disable-stdcall-fixup" def_edit="" kill_at=-k
    fi
    set -- "$build"/packages/VELTORIX-*-"$preset".zip
    if [ ! -e "$1" ]; then
        say "$preset: FAILED (no ZIP in build/$preset/packages)"
        failed=1
        return
    fi
    zip=$1
    unpacked=$work/$preset
    mkdir -p "$unpacked"
    (cd "$unpacked" && unzip -q "$zip")
    top=$(find "$unpacked" -mindepth 1 -maxdepth 1 -type d | head -n 1)
    objects=$work/$preset-objects
    mkdir -p "$objects"

    # MSVC's ABI: clang-cl without the C runtime or Windows headers,
    # lld-link with VELTORIX.lib and a KERNEL32 import library made from
    # kernel32.def by llvm-dlltool.
    sed "$def_edit" "$here/kernel32.def" >"$objects/kernel32.def"
    if quiet "$objects/msvc.log" sh -c "
            set -e
            llvm-dlltool-14 -m $machine $kill_at -d '$objects/kernel32.def' -l '$objects/kernel32.lib'
            clang-cl-14 --target=$target /nologo /c /X /Zl /GS- /O2 /W3 \
                /I'$top/include' /Fo'$objects/msvc_consumer.obj' -- '$here/msvc_consumer.c'
            lld-link-14 /nologo /subsystem:console /entry:consumer_main /nodefaultlib \
                /out:'$top/bin/msvc_consumer.exe' '$objects/msvc_consumer.obj' \
                '$top/lib/VELTORIX.lib' '$objects/kernel32.lib'"; then
        msvc_built=yes
    else
        say "$preset clang-cl + lld-link against VELTORIX.lib: FAILED to build"
        failed=1
        msvc_built=no
    fi
    # mingw-w64: the very command of the ZIP's README.txt that names FILE, run
    # in the unpacked folder, then THEN there (readme_build LOG FILE [THEN]);
    # false, with the failure told, when it fails.
    readme_build() {
        command=$(tr -d '\r' <"$top/README.txt" | grep "^ *$triple-gcc .* $2 " | sed 's/^ *//')
        if [ -n "$command" ] && quiet "$objects/$1.log" sh -c \
                "cd '$top' && $command $mingw_flags${3:+ && $3}"; then
            return 0
        fi
        say "$preset mingw-w64, $2 by README.txt: FAILED to build (${command:-no command in README.txt})"
        failed=1
        return 1
    }
    cp "$here/consumer.c" "$top/yourprogram.c"
    mingw_built=no lookup_built=no
    readme_build mingw yourprogram.c "mv yourprogram.exe bin/mingw_consumer.exe" && mingw_built=yes
    readme_build lookup examples/lookup.c && lookup_built=yes

    # Each preset is named for its kind of prefix; its cache has the prefix
    # and the loader that its tests run in.
    wine_arch=$preset
    wine_prefix=$(sed -n 's/^VELTORIX_WINEPREFIX:PATH=//p' "$build/CMakeCache.txt")
    loader=$(sed -n 's/^VELTORIX_WINE:FILEPATH=//p' "$build/CMakeCache.txt")
    if ! WINEPREFIX=$wine_prefix WINEARCH=$wine_arch sh "$root/tools/wine-warm.sh" >/dev/null 2>"$objects/wine.log"; then
        say "$preset: FAILED (Wine cannot start: $(tail -n 1 "$objects/wine.log"))"
        failed=1
        return
    fi
    cleanup_steps="$cleanup_steps stop_wine"
    run_wine() {
        (cd "$top/bin" && env WINEPREFIX="$wine_prefix" WINEARCH="$wine_arch" WINEDEBUG=-all LC_ALL=C.UTF-8 \
            "$loader" "$@" </dev/null)
    }
    # The label alone: lookup.exe tells the load status on standard error.
    run_wine_label() { run_wine "$@" 2>/dev/null; }
    [ "$msvc_built" = yes ] && result "$preset clang-cl + lld-link against VELTORIX.lib" \
        run_wine msvc_consumer.exe
    [ "$mingw_built" = yes ] && result "$preset mingw-w64 against libveltorix.dll.a (README.txt)" \
        run_wine mingw_consumer.exe
    [ "$lookup_built" = yes ] && result "$preset examples/lookup.c by mingw-w64 (README.txt)" \
        run_wine_label lookup.exe G09 75
    stop_wine || true
    cleanup_steps=$(echo "$cleanup_steps" | sed 's/stop_wine//')
}

[ $# -gt 0 ] || set -- host python win32 win64
for part in "$@"; do
    case $part in
        host) host ;;
        python) python_routes ;;
        debs) debs ;;
        win32|win64) windows "$part" ;;
        *) say "unknown part: $part"; exit 2 ;;
    esac
done
exit "$failed"
