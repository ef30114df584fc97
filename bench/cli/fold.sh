#!/bin/sh
# Benchmarks --fold, the whole process, file to file, against `cat FILE > OUT` on 100 MB
# of Japanese prose rich in half-width katakana (bench/cli/kana_text.py), and on the
# same text with its letters and digits made full-width as well (what a fold narrows
# and widens in one pass). Checks first that the fold of the kana text is what
# `--to-full --only=kana` makes of it, and that folding twice changes nothing more.
# Shares bench/cli/settings.sh with the other filter benchmarks.
#
#     bench/cli/fold.sh
#
# MORVIK_CLI_BENCH_BUILD sets the build folder (build-bench-cli), MORVIK_CLI_BENCH_DIR
# the folder for the test files and results (/dev/shm/morvik-cli-bench, or under
# $TMPDIR or /tmp without /dev/shm); MORVIK_CLI_BENCH_RUNS the hyperfine runs (10).
set -eu
cd "$(dirname "$0")/../.."
. bench/cli/settings.sh
runs=${MORVIK_CLI_BENCH_RUNS:-10}

tools/setup.sh hyperfine

build_convert

mkdir -p "$work"
kana=$work/kana-100M.txt
mixed=$work/kana-100M-wide-latin.txt
out=$work/out.txt
[ -f "$kana" ] || python3 bench/cli/kana_text.py 100000000 "$kana"
# Letters, digits and spaces full-width, katakana still half-width.
"$convert" --to-full --only=letters,digits,space "$kana" >"$mixed"

echo
echo "=== Kana text: the fold against the kana class, and folded twice"
"$convert" --fold "$kana" >"$out"
"$convert" --to-full --only=kana "$kana" | cmp - "$out"
"$convert" --fold "$out" | cmp - "$out"
"$convert" --fold "$mixed" | cmp - "$out"
echo "$(basename "$kana"): $(wc -c <"$kana") bytes, folded $(wc -c <"$out") bytes; the same as --only=kana, and as the fold of $(basename "$mixed")"

echo
echo "=== Against cat, file to file: fold"
hyperfine --shell=sh --warmup 2 --runs "$runs" --export-json "$work/fold-cat.json" \
    -n cat "cat '$kana' > '$out'" \
    -n fold "'$convert' --fold '$kana' > '$out'" \
    -n fold-wide-latin "'$convert' --fold '$mixed' > '$out'"
ratios "$work/fold-cat.json"
rm -f "$out" "$mixed"
