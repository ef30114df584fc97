#!/bin/sh
# Installs the Debian packages that building, running and testing Morvik need,
# only those that are missing. This is the one list of them: `--wasm` adds those of the
# wasm preset and its tests, and a benchmark passes the extra packages it needs as
# arguments. It also generates the locales that the languages tests run the programs in.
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
    libmd4c-dev libtomlplusplus-dev nlohmann-json3-dev
    acl attr mypy python3-markdown-it neovim pre-commit git
"

# The wasm preset: Debian's emscripten, TypeScript's compiler for the declarations'
# test, and Chromium driven through Selenium for the page's test (Node 20 and npm come
# with the machine). Without Chromium's recommends, which are desktop services.
wasm_packages="
    emscripten node-typescript chromium chromium-driver python3-selenium
"
wanted_wasm=""

for argument in "$@"; do
    case "$argument" in
        --wasm) wanted_wasm="$wasm_packages" ;;
        *) packages="$packages $argument" ;;
    esac
done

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

# The packages of a list that are not installed.
missing() {
    for package in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
            printf ' %s' "$package"
        fi
    done
}

# shellcheck disable=SC2086
missing_packages=$(missing $packages)
# shellcheck disable=SC2086
missing_wasm=$(missing $wanted_wasm)
if [ -n "$missing_packages$missing_wasm" ]; then
    echo "Installing:$missing_packages$missing_wasm"
    $sudo apt-get update
    # shellcheck disable=SC2086
    [ -z "$missing_packages" ] || DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y $missing_packages
    # shellcheck disable=SC2086
    [ -z "$missing_wasm" ] || DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends $missing_wasm
fi
generate_locales
