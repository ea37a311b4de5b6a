#!/usr/bin/env bash
# CI: the Debian packages. Built from the tree's files (tracked and new, never build folders) in
# a folder of their own, never beside the source tree; checked by lintian (no errors, and every
# warning that stays is named in debian/README.source); then installed, used, installed again
# and purged by debian/install_test.sh (root only: it installs system packages).
#   bash debian/ci.sh [--build-only] [output folder]     default: ${TMPDIR:-/tmp}/tolvosms-deb
# --build-only: no install test (an administrator building the packages to install them).
# The tests ran before: the build is DEB_BUILD_OPTIONS=nocheck.
set -euo pipefail
cd "$(dirname "$0")/.."
install_test=yes
if [ "${1:-}" = --build-only ]; then
    install_test=no
    shift
fi
out=${1:-${TMPDIR:-/tmp}/tolvosms-deb}

as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)

install_missing() {
    local missing=() p
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    ((${#missing[@]})) || return 0
    "${as_root[@]}" apt-get update
    DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
}

# The packaging tools, then what debian/control's Build-Depends still lacks (the first of
# alternatives, without versions).
install_missing dpkg-dev debhelper lintian
unmet=$(dpkg-checkbuilddeps 2>&1 | sed -n 's/^.*Unmet build dependencies: //p' || true)
if [ -n "$unmet" ]; then
    read -ra wanted <<<"$(echo "$unmet" | sed 's/([^)]*)//g; s/ *| *[^ ]*//g')"
    install_missing "${wanted[@]}"
fi

# Only what this script makes: the output folder may be one of the caller's.
rm -rf "$out/src"
rm -f "$out"/tolvosms*.deb "$out"/tolvosms*.changes "$out"/tolvosms*.buildinfo
mkdir -p "$out/src"
git ls-files -z -co --exclude-standard | tar --null -T - -cf - | tar -xf - -C "$out/src"
(cd "$out/src" && DEB_BUILD_OPTIONS="parallel=$(nproc) nocheck" dpkg-buildpackage -us -uc -b)
rm -rf "$out/src"
ls -l "$out"/tolvosms*.deb

# lintian: errors fail the build; a warning must be explained in README.source.
report=$(lintian --fail-on error --display-info "$out"/tolvosms_*.changes) || {
    echo "$report"
    echo "FAIL: lintian found errors" >&2
    exit 1
}
echo "$report"
unexplained=""
for tag in $(echo "$report" | sed -n 's/^W: [^:]*: \([^ ]*\).*/\1/p' | sort -u); do
    grep -qw -- "$tag" debian/README.source || unexplained+=" $tag"
done
[ -z "$unexplained" ] || {
    echo "FAIL: lintian warnings not explained in debian/README.source:$unexplained" >&2
    exit 1
}

if [ "$install_test" = yes ]; then
    "${as_root[@]}" bash debian/install_test.sh "$out"
fi
