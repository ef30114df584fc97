#!/bin/sh
# Installs what is missing, builds everything and runs every test: the normal build,
# the same suite under AddressSanitizer and UndefinedBehaviorSanitizer, and a short
# run of each fuzz target from its seed corpus; then morvik-convert for Windows, tested under wine;
# then the library in WebAssembly: the npm package in Node and the web page in Chromium.
set -eu
cd "$(dirname "$0")/.."
tools/setup.sh --wasm
for preset in default asan fuzz windows-cli wasm; do
    echo "=== $preset ==="
    cmake --preset "$preset"
    cmake --build --preset "$preset"
    ctest --preset "$preset"
done
