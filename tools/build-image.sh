#!/bin/sh
# Builds the OCI image of veltorix-fhir with buildah, from scratch: the
# program, the shared libraries it loads (as ldd names them) and a passwd
# entry for the user it runs as, nothing else; run as user 65532, the
# dictionary folder /var/lib/korvelle/hlx/coffre a volume, listening on
# 0.0.0.0:8080. Writes, under BUILD/image:
#
#   oci/            the image as an OCI layout (tag veltorix-fhir:VERSION)
#   veltorix-fhir-VERSION.oci.tar   the same as one archive (podman load, skopeo copy)
#   size.txt        its size: the layers compressed, and unpacked
#
#   sh tools/build-image.sh [BUILD]      (BUILD: the build folder, default build/host)
#
# buildah keeps its storage under BUILD/image too (vfs driver), and what it
# makes outside as root (/var/lib/containers/cache, /var/cache/containers,
# /etc/cni/net.d/cni.lock) is removed when this run made it: nothing is left
# outside the build folder.
# Exit 77 when buildah is not installed.
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$here/build/host}" && pwd)
program="$build/veltorix-fhir"
[ -x "$program" ] || { echo "build-image.sh: $program is not built" >&2; exit 1; }
command -v buildah >/dev/null 2>&1 || { echo "build-image.sh: buildah is not installed (apt-get install buildah): no image" >&2; exit 77; }

version=$(sed -n 's/^#define VELTORIX_VERSION "\(.*\)"$/\1/p' "$here/include/veltorix.h")
out="$build/image"
root="$out/rootfs"
rm -rf "$root" "$out/oci" "$out"/*.oci.tar
mkdir -p "$root/usr/bin" "$root/etc" "$root/var/lib/korvelle/hlx/coffre" "$root/tmp"

cp "$program" "$root/usr/bin/veltorix-fhir"
strip --strip-unneeded "$root/usr/bin/veltorix-fhir" 2>/dev/null || true
# Every library the program loads, at the path the loader finds it.
ldd "$program" | awk '/=> \// { print $3 } /^[ \t]*\/[^ ]+ \(/ { print $1 }' | while read -r lib; do
    mkdir -p "$root$(dirname "$lib")"
    cp -L "$lib" "$root$lib"
done
# The loader looks in /lib64 or /lib; on Debian those are links into /usr.
for link in lib lib64; do
    if [ -L "/$link" ] && [ -d "$root/$link" ] && [ ! -L "$root/$link" ]; then
        mkdir -p "$root/usr/$link"
        cp -a "$root/$link/." "$root/usr/$link/"
        rm -rf "$root/$link"
        ln -s "usr/$link" "$root/$link"
    fi
done
printf 'veltorix:x:65532:65532:veltorix-fhir:/nonexistent:/usr/sbin/nologin\n' > "$root/etc/passwd"
printf 'veltorix:x:65532:\n' > "$root/etc/group"
chmod 1777 "$root/tmp"

storage="--root $out/storage --runroot $out/run --storage-driver vfs"
# What buildah makes outside its storage, removed when this run made it: the
# folders wholly its own (as root, its cache of what it pushed and its cache
# of short-name aliases), then the lock of its network configuration with
# the folders around it, when they are left empty.
whole="/var/lib/containers/cache /var/cache/containers"
emptied="/var/lib/containers /etc/cni/net.d/cni.lock /etc/cni/net.d /etc/cni"
made_outside=""
for d in $whole $emptied; do
    [ -e "$d" ] || made_outside="$made_outside $d"
done
remove_outside() {
    for d in $made_outside; do
        case " $whole " in
        *" $d "*) rm -rf "$d" ;;
        *) if [ -d "$d" ]; then rmdir "$d" 2>/dev/null || true; else rm -f "$d"; fi ;;
        esac
    done
}
# shellcheck disable=SC2086
{
    container=$(buildah $storage from scratch)
    trap 'buildah $storage rm "$container" >/dev/null 2>&1 || true; remove_outside' EXIT
    buildah $storage copy "$container" "$root" / >/dev/null
    buildah $storage config \
        --user 65532:65532 \
        --workingdir / \
        --entrypoint '["/usr/bin/veltorix-fhir"]' \
        --cmd '--listen 0.0.0.0:8080' \
        --port 8080/tcp \
        --volume /var/lib/korvelle/hlx/coffre \
        --stop-signal SIGTERM \
        --env LC_ALL=C.UTF-8 \
        --label org.opencontainers.image.title=veltorix-fhir \
        --label "org.opencontainers.image.description=The HLX dictionary as a FHIR R4 terminology service" \
        --label "org.opencontainers.image.version=$version" \
        --label org.opencontainers.image.licenses=MIT \
        --label "org.opencontainers.image.vendor=Equipe VELTORIX" \
        --label "org.opencontainers.image.source=$(git -C "$here" config --get remote.origin.url 2>/dev/null || echo https://hlx.invalid/veltorix)" \
        --label "org.opencontainers.image.revision=$(git -C "$here" rev-parse HEAD 2>/dev/null || echo unknown)" \
        "$container"
    buildah $storage commit --quiet --rm --format oci "$container" "veltorix-fhir:$version" >/dev/null
    trap remove_outside EXIT
    buildah $storage push --quiet "veltorix-fhir:$version" "oci:$out/oci:veltorix-fhir:$version"
    buildah $storage push --quiet "veltorix-fhir:$version" "oci-archive:$out/veltorix-fhir-$version.oci.tar:veltorix-fhir:$version"
    buildah $storage rmi --all >/dev/null
}
remove_outside
compressed=$(find "$out/oci/blobs" -type f -size +4k -exec cat {} + | wc -c)
unpacked=$(du -sb "$root" | cut -f1)
printf 'veltorix-fhir:%s: %s bytes compressed (layers), %s bytes unpacked\n' "$version" "$compressed" "$unpacked" | tee "$out/size.txt"
