# shellcheck shell=sh
# What tools/build-all.sh and tools/test-all.sh run in, sourced by both from
# the top of the tree: everything the tools they run would leave in the
# system's temporary folder or in the home folder goes under build/ instead.
#
#   . tools/environment.sh
#
# - TMPDIR: the compilers' and dlltool's temporary files, pytest's basetemp
#   (pytest-of-USER), the tests' mktemp folders;
# - npm's cache (npm_config_cache), pip's (PIP_CACHE_DIR);
# - fontconfig's cache (Wine's font list), which root would otherwise write
#   to /var/cache/fontconfig: FONTCONFIG_FILE, the system's configuration
#   with build/fontconfig as the first cache folder, the one written;
# (Wine's menu entries, which would go under ~/.config and ~/.local, are
# kept out by tools/wine-warm.sh, which every prefix is made by.)

# The Wine prefixes live under HOME; a bare CI shell may not set it.
HOME=${HOME:-$(getent passwd "$(id -u)" | cut -d: -f6)}
VELTORIX_OUTSIDE_TOP=$(pwd)
TMPDIR=$VELTORIX_OUTSIDE_TOP/build/tmp
npm_config_cache=$VELTORIX_OUTSIDE_TOP/build/npm-cache
PIP_CACHE_DIR=$VELTORIX_OUTSIDE_TOP/build/pip-cache
mkdir -p "$TMPDIR" "$VELTORIX_OUTSIDE_TOP/build/fontconfig"
# (written before install-deps.sh may bring fontconfig's own configuration)
FONTCONFIG_FILE=$VELTORIX_OUTSIDE_TOP/build/fontconfig/fonts.conf
printf '%s\n' '<?xml version="1.0"?>' '<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">' \
    '<fontconfig>' "  <cachedir>$VELTORIX_OUTSIDE_TOP/build/fontconfig/cache</cachedir>" \
    '  <include ignore_missing="yes">/etc/fonts/fonts.conf</include>' '</fontconfig>' >"$FONTCONFIG_FILE"
export HOME TMPDIR npm_config_cache PIP_CACHE_DIR FONTCONFIG_FILE
unset VELTORIX_OUTSIDE_TOP
