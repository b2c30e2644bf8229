#!/bin/sh
# Installs the npm tools of the FHIR tests (package.json, package-lock.json)
# into DEST, outside the source tree, unless they are there already; or
# those of another folder's package.json and package-lock.json (FROM):
#
#   sh tests/fhir/npm-install.sh DEST [FROM]
#
# npm is the command on PATH, or the one that comes with node (Node.js's own
# packages put it in /usr/lib/node_modules/npm without a command; Debian's in
# /usr/share/nodejs/npm). Exit 77 (skipped) when there is no node.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
dest=$1
here=${2:-$here}

node=$(command -v node || command -v nodejs || true)
if [ -z "$node" ]; then
    echo "npm-install.sh: no node on PATH: the FHIR tests that need it are skipped" >&2
    exit 77
fi
npm_cli=""
for cli in /usr/lib/node_modules/npm/bin/npm-cli.js /usr/share/nodejs/npm/bin/npm-cli.js; do
    [ -f "$cli" ] && { npm_cli=$cli; break; }
done
npm() {
    if command -v npm >/dev/null 2>&1; then
        command npm "$@"
    elif [ -n "$npm_cli" ]; then
        "$node" "$npm_cli" "$@"
    else
        echo "npm-install.sh: node is here but npm is not (apt-get install npm)" >&2
        exit 1
    fi
}

# npm trusts the certificate authorities that the system trusts (those that
# apt and curl use), beside its own.
if [ -z "${NODE_EXTRA_CA_CERTS:-}" ] && [ -f /etc/ssl/certs/ca-certificates.crt ]; then
    export NODE_EXTRA_CA_CERTS=/etc/ssl/certs/ca-certificates.crt
fi

mkdir -p "$dest"
# Installed already from this very lock file: nothing to do.
if [ -f "$dest/node_modules/.package-lock.json" ] && cmp -s "$here/package-lock.json" "$dest/package-lock.json"; then
    exit 0
fi
cp "$here/package.json" "$here/package-lock.json" "$dest/"
cd "$dest"
npm ci --no-audit --no-fund --ignore-scripts --loglevel=error
