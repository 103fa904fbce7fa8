#!/usr/bin/env bash
# Installs what is missing, builds the app (Release, without the tests) and makes the Debian
# package build/package/brellomat_<version>_<arch>.deb with CPack; prints its path.
source "$(dirname "$0")/lib/common.sh"

# help2man writes the manual page; dpkg-shlibdeps (dpkg-dev) finds the package's dependencies.
install_packages help2man dpkg-dev file

OUT="$ROOT/build/package"
BUILD_TESTING=OFF build "$OUT/build" Release ""

rm -f "$OUT"/brellomat_*.deb
(cd "$OUT/build" && cpack -G DEB -B "$OUT" >/dev/null)

deb=("$OUT"/brellomat_*.deb)
[ -f "${deb[0]}" ] || { echo "CPack made no package in $OUT" >&2; exit 1; }
echo "${deb[0]}"
