#!/bin/sh
# Benchmarks the kana class, the whole process, file to file, against `cat FILE > OUT`
# on 100 MB of Japanese prose rich in half-width katakana (bench/cli/kana_text.py):
# `--to-full --only=kana` on it, and `--to-half --add=kana` on its full-width form.
# Checks first that converting the full-width form back with --only=kana gives the
# text again. bench/cli/run.sh ends with "sh bench/cli/kana.sh"; both share the settings
# in bench/cli/settings.sh.
#
#     bench/cli/kana.sh
#
# Installs what it needs when missing. MORVIK_CLI_BENCH_BUILD sets the build folder
# (build-bench-cli), MORVIK_CLI_BENCH_DIR the folder for the test files and results
# (/dev/shm/morvik-cli-bench, or under $TMPDIR or /tmp without /dev/shm);
# MORVIK_CLI_BENCH_RUNS the hyperfine runs (10).
set -eu
cd "$(dirname "$0")/../.."
. bench/cli/settings.sh
runs=${MORVIK_CLI_BENCH_RUNS:-10}

tools/setup.sh hyperfine

build_convert

mkdir -p "$work"
half=$work/kana-100M.txt
full=$work/kana-100M-full.txt
out=$work/out.txt
[ -f "$half" ] || python3 bench/cli/kana_text.py 100000000 "$half"
"$convert" --to-full --only=kana "$half" >"$full"

echo
echo "=== Kana text: full width and back"
"$convert" --to-half --only=kana "$full" | cmp - "$half"
echo "$(basename "$half"): $(wc -c <"$half") bytes, full-width form $(wc -c <"$full") bytes, back equal"

echo
echo "=== Against cat, file to file: kana"
hyperfine --shell=sh --warmup 2 --runs "$runs" --export-json "$work/kana-cat.json" \
    -n cat "cat '$half' > '$out'" \
    -n to-full-kana "'$convert' --to-full --only=kana '$half' > '$out'" \
    -n to-half-add-kana "'$convert' --to-half --add=kana '$full' > '$out'"
ratios "$work/kana-cat.json"
rm -f "$out" "$full"
