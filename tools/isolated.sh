#!/bin/sh
# Placeholder: runs COMMAND as it is. The real script runs it where no
# installed dictionary file can be found (and exits 77 when that cannot be
# arranged).
exec "$@"
