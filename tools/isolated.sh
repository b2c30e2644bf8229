#!/bin/sh
# Placeholder: runs COMMAND as it is.
exec "$@"
