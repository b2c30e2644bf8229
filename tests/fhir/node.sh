#!/bin/sh
# Runs a node script of the FHIR tests, or exits 77 (skipped) without node:
#
#   VELTORIX_NODE_DIR=DIR sh tests/fhir/node.sh SCRIPT.mjs ARGUMENTS...
node=$(command -v node || command -v nodejs || true)
if [ -z "$node" ]; then
    echo "node.sh: no node on PATH: skipped" >&2
    exit 77
fi
exec "$node" "$@"
