#!/bin/sh
# Installs the Debian packages that building, running and testing Morvik need,
# only those that are missing. This is the one list of them; a benchmark passes the
# extra packages it needs as arguments. It also generates the locales that the languages
# tests run the programs in.
set -eu

packages="
    cmake ninja-build g++ pkg-config
    qt6-base-dev qt6-base-dev-tools libgl-dev zlib1g-dev
    fonts-noto-cjk
    qt6-l10n-tools qt6-tools-dev qt6-translations-l10n gettext locales
    libuchardet-dev
    help2man groff-base man-db appstream bash-completion dpkg-dev lintian
    binutils-mingw-w64-i686 clang libclang-rt-14-dev
    python3 desktop-file-utils
    libicu-dev libgit2-dev
    python3-dev pybind11-dev python3-build python3-setuptools python3-wheel python3-venv python3-pip
    python3-pandas python3-dask python3-distributed
    g++-mingw-w64-x86-64-posix wine wine64
"
# A benchmark's extra packages.
packages="$packages $*"

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"

# The languages tests run the programs in these locales, which the C library must have
# generated for gettext to answer in them.
generate_locales() {
    wanted=""
    for locale in zh_CN.UTF-8 zh_TW.UTF-8 ja_JP.UTF-8; do
        short=$(echo "$locale" | sed 's/UTF-8/utf8/')
        locale -a 2>/dev/null | grep -qx "$short" || wanted="$wanted $locale"
    done
    [ -z "$wanted" ] && return 0
    for locale in $wanted; do
        $sudo sed -i "s/^# *\($locale UTF-8\)/\1/" /etc/locale.gen
        grep -qx "$locale UTF-8" /etc/locale.gen || echo "$locale UTF-8" | $sudo tee -a /etc/locale.gen >/dev/null
    done
    $sudo locale-gen
}

missing=""
for package in $packages; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        missing="$missing $package"
    fi
done
if [ -z "$missing" ]; then
    generate_locales
    exit 0
fi

echo "Installing:$missing"
$sudo apt-get update
# shellcheck disable=SC2086
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y $missing
generate_locales
