#!/bin/sh
# Benchmarks --encoding=auto's detector on prose from Debian's Japanese, Chinese and
# Korean manual pages (bench/detect/samples.py: 1, 3 and 12 lines, written with iconv
# in CP932 and EUC-JP, each also with its katakana in half width, GBK, BIG5, EUC-KR,
# UTF-16 with a mark and UTF-16LE without one), side by side with uchardet and
# nkf --guess: a table per encoding and length of right / refused / misread
# (bench/detect/table.py). Then what --encoding=auto costs against the named encoding
# on 50 MB of CP932 text rich in half-width katakana (bench/cli/kana_text.py).
#
#     bench/detect/run.sh [COUNT [SEED]]
#
# COUNT samples per encoding and length (300), SEED for their choice (20240501).
# Installs what it needs when missing. MORVIK_CLI_BENCH_BUILD sets the build folder
# (build-bench-cli), MORVIK_CLI_BENCH_DIR the folder for the files and results
# (/dev/shm/morvik-cli-bench, or under $TMPDIR or /tmp without /dev/shm);
# MORVIK_CLI_BENCH_RUNS the hyperfine runs (10).
set -eu
cd "$(dirname "$0")/../.."
. bench/cli/settings.sh
runs=${MORVIK_CLI_BENCH_RUNS:-10}
count=${1:-300}
seed=${2:-20240501}

tools/setup.sh nkf uchardet manpages-ja manpages-zh hyperfine

build_convert bench_detect
detect=$build/bench/detect/bench_detect

samples=$work/detect-$count-$seed
if [ ! -f "$samples/truth.tsv" ]; then
    rm -rf "$samples"
    /usr/bin/python3 bench/detect/samples.py "$samples" "$count" "$seed"
fi
cut -f1 "$samples/truth.tsv" >"$samples/files"
xargs -a "$samples/files" "$detect" >"$samples/morvik.tsv"
xargs -a "$samples/files" uchardet | sed 's/: /\t/' >"$samples/uchardet.tsv"
xargs -a "$samples/files" nkf --guess | sed 's/: /\t/; s/ ([^)]*)//g' >"$samples/nkf.tsv"

echo
echo "=== Right / refused / misread, $(wc -l <"$samples/files") samples"
echo "uchardet $(dpkg-query -W -f='${Version}' uchardet), nkf $(dpkg-query -W -f='${Version}' nkf)"
/usr/bin/python3 bench/detect/table.py "$samples/truth.tsv" morvik="$samples/morvik.tsv" \
    uchardet="$samples/uchardet.tsv" nkf="$samples/nkf.tsv"
echo
echo "=== Time for the answers, in memory"
xargs -a "$samples/files" "$detect" --time

# 97 MB of this text in UTF-8 is 50 MB in CP932, its katakana a byte each.
text=$work/kana-97M.txt
cp932=$work/kana-97M.cp932
[ -f "$text" ] || python3 bench/cli/kana_text.py 97000000 "$text"
[ -f "$cp932" ] || iconv -f UTF-8 -t CP932 "$text" >"$cp932"
echo
echo "=== --encoding=auto against --encoding=CP932 on $(wc -c <"$cp932") bytes of CP932"
"$convert" --to-full --encoding=CP932 "$cp932" >"$work/expected-cp932"
"$convert" --to-full --encoding=auto "$cp932" 2>/dev/null | cmp - "$work/expected-cp932"
rm -f "$work/expected-cp932"
hyperfine --shell=none --warmup 1 --runs "$runs" --export-json "$work/detect-cost.json" \
    -n "CP932 named" "$convert --to-full --encoding=CP932 $cp932" \
    -n "auto" "$convert --to-full --encoding=auto $cp932"
ratios "$work/detect-cost.json"
