#!/bin/sh
# Installs the Debian packages that building, running and testing Morvik need,
# only those that are missing. This is the one list of them; a benchmark passes the
# extra packages it needs as arguments.
set -eu

packages="
    cmake ninja-build g++ pkg-config
    qt6-base-dev qt6-base-dev-tools libgl-dev zlib1g-dev
    fonts-noto-cjk
    qt6-l10n-tools qt6-tools-dev qt6-translations-l10n
    help2man groff-base man-db appstream bash-completion dpkg-dev lintian
    binutils-mingw-w64-i686 clang libclang-rt-14-dev
    python3 desktop-file-utils
    python3-dev pybind11-dev python3-build python3-setuptools python3-wheel python3-venv python3-pip
    python3-pandas python3-dask python3-distributed
    g++-mingw-w64-x86-64-posix wine wine64
    $*
"

missing=""
for package in $packages; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        missing="$missing $package"
    fi
done
[ -z "$missing" ] && exit 0

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
echo "Installing:$missing"
$sudo apt-get update
# shellcheck disable=SC2086
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y $missing
