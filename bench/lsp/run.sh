#!/bin/sh
# Times morvik-convert --lsp on two 10 MB documents (mostly-CJK prose, and the mixed
# text of bench/cli): opening each, from didOpen sent to the diagnostics received,
# beside morvik-convert --check of the same file; and one-character edits spread over
# the document, from didChange sent to the diagnostics received (target: under 100 ms;
# opening under twice --check). Prints the machine's load first, which skews both.
#
#     bench/lsp/run.sh [EDITS]
#
# MORVIK_CLI_BENCH_BUILD sets the build folder (build-bench-cli), MORVIK_CLI_BENCH_DIR
# the folder for the texts, as for bench/cli.
set -eu
cd "$(dirname "$0")/../.."
. bench/cli/settings.sh
edits=${1:-30}

build_convert
mkdir -p "$work"
cjk=$work/cjk-10M.txt
mixed=$work/mixed-10M.txt
[ -f "$cjk" ] || python3 bench/cli/cjk_text.py 10000000 "$cjk"
[ -f "$mixed" ] || python3 bench/cli/mixed_text.py 10000000 "$mixed"

uptime
for text in "$cjk" "$mixed"; do
    echo
    echo "=== $(basename "$text"), --to-half"
    /usr/bin/python3 bench/lsp/lsp_bench.py "$convert" "$text" "$edits" half
done
