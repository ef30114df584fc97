#!/bin/sh
# Benchmarks --syntax=markdown, the whole process, file to file, against the plain
# conversion of the same file and `cat FILE > OUT`, on 50 MB of real Markdown (Debian's
# own Markdown files, bench/cli/markdown_text.py): `--to-full --syntax=markdown` and
# `--to-half --syntax=markdown` on its full-width form. The target: within 3 times the
# plain conversion. Prints the machine's load first, since the figures follow it.
#
#     bench/cli/markdown.sh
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
text=$work/markdown-50M.md
full=$work/markdown-50M-full.md
out=$work/out.md
[ -f "$text" ] || /usr/bin/python3 bench/cli/markdown_text.py 50000000 "$text"
"$convert" --to-full --syntax=markdown "$text" >"$full"

echo
echo "=== Load"
uptime

echo
echo "=== Against the plain conversion, file to file: Markdown"
hyperfine --shell=sh --warmup 1 --runs "$runs" --export-json "$work/markdown-full.json" \
    -n to-full "'$convert' --to-full '$text' > '$out'" \
    -n to-full-markdown "'$convert' --to-full --syntax=markdown '$text' > '$out'" \
    -n cat "cat '$text' > '$out'" >/dev/null
ratios "$work/markdown-full.json"
hyperfine --shell=sh --warmup 1 --runs "$runs" --export-json "$work/markdown-half.json" \
    -n to-half "'$convert' --to-half '$full' > '$out'" \
    -n to-half-markdown "'$convert' --to-half --syntax=markdown '$full' > '$out'" >/dev/null
ratios "$work/markdown-half.json"

echo
echo "=== Peak memory of --to-full --syntax=markdown (KiB)"
/usr/bin/time -f "%M" "$convert" --to-full --syntax=markdown "$text" 2>&1 >/dev/null
