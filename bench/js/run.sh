#!/bin/sh
# The npm package against moji, jaconv and encoding-japanese, and short strings against
# String.prototype.normalize (see bench.mjs). Builds the wasm preset, installs the
# three peers at the versions package.json pins into build-wasm/bench-js (never into
# the tree), makes 10 MB of mixed text with bench/cli/mixed_text.py and runs one Node
# process over it all:
#
#     bench/js/run.sh
set -eu
cd "$(dirname "$0")/../.."
tools/setup.sh --wasm
cmake --preset wasm >/dev/null
cmake --build --preset wasm
build=build-wasm
peers=$build/bench-js
mkdir -p "$peers"
cp bench/js/package.json "$peers/package.json"
(cd "$peers" && npm install --no-package-lock --no-audit --no-fund --silent)
text=$peers/mixed-10M.txt
[ -f "$text" ] || python3 bench/cli/mixed_text.py 10000000 "$text"
tarball=$(ls "$build"/dist/morvik-*.tgz)
echo "load: $(uptime)"
exec node bench/js/bench.mjs "$build/package" "$tarball" "$peers" "$text" "$build/tests/wasm/morvik-bridges.js"
