#!/bin/sh
# Benchmarks morvik-convert on text that is not UTF-8, the whole process, on the same
# 100 MB of mixed text as bench/cli/run.sh: UTF-16LE with a byte-order mark against
# cat (the floor for a filter that writes every byte), and --encoding=GB18030 and
# --encoding=GBK against iconv decoding the same file alone. Checks first that each
# result equals the UTF-8 conversion in that encoding. bench/cli/run.sh may end with
# "sh bench/cli/encodings.sh"; both share the settings below and the test file.
#
#     bench/cli/encodings.sh
#
# Installs what it needs when missing. MORVIK_CLI_BENCH_BUILD sets the build folder
# (build-bench-cli), MORVIK_CLI_BENCH_DIR the folder for the test files and results
# (/dev/shm/morvik-cli-bench, or under $TMPDIR or /tmp without /dev/shm);
# MORVIK_CLI_BENCH_RUNS the hyperfine runs (5).
set -eu
cd "$(dirname "$0")/../.."
. bench/cli/settings.sh
runs=${MORVIK_CLI_BENCH_RUNS:-5}

tools/setup.sh hyperfine

build_convert

mkdir -p "$work"
text=$work/mixed-100M.txt
[ -f "$text" ] || python3 bench/cli/mixed_text.py 100000000 "$text"
utf16=$work/mixed-100M.utf16le
gb18030=$work/mixed-100M.gb18030
gbk=$work/mixed-100M.gbk
[ -f "$utf16" ] || { printf '\377\376' && iconv -f UTF-8 -t UTF-16LE "$text"; } >"$utf16"
[ -f "$gb18030" ] || iconv -f UTF-8 -t GB18030 "$text" >"$gb18030"
# GBK has no emoji nor the Latin and Greek words: those lines are left out.
[ -f "$gbk" ] || iconv -f UTF-8 -t GBK -c "$text" >"$gbk" 2>/dev/null || true

echo
echo "=== Output equals the UTF-8 conversion, re-encoded"
for direction in full half; do
    { printf '\377\376' && "$convert" --to-$direction "$text" | iconv -f UTF-8 -t UTF-16LE; } >"$work/expected"
    "$convert" --to-$direction "$utf16" | cmp - "$work/expected"
    for encoding in GB18030 GBK; do
        file=$work/mixed-100M.$(echo $encoding | tr 'A-Z' 'a-z')
        iconv -f $encoding -t UTF-8 "$file" | "$convert" --to-$direction | iconv -f UTF-8 -t $encoding >"$work/expected"
        "$convert" --to-$direction --encoding=$encoding "$file" | cmp - "$work/expected"
    done
    echo "--to-$direction: UTF-16LE, GB18030 and GBK equal"
    rm -f "$work/expected"
done

echo
echo "=== UTF-16LE with a byte-order mark, 100 MB of text ($(wc -c <"$utf16") bytes)"
hyperfine --shell=none --warmup 1 --runs "$runs" --export-markdown "$work/utf16.md" \
    -n cat "cat $utf16" \
    -n "morvik-convert --to-full" "$convert --to-full $utf16" \
    -n "morvik-convert --to-half" "$convert --to-half $utf16"

for encoding in GB18030 GBK; do
    file=$work/mixed-100M.$(echo $encoding | tr 'A-Z' 'a-z')
    echo
    echo "=== --encoding=$encoding ($(wc -c <"$file") bytes) against iconv decoding it alone"
    hyperfine --shell=none --warmup 1 --runs "$runs" --export-markdown "$work/$encoding.md" \
        -n "iconv -f $encoding -t UTF-8" "iconv -f $encoding -t UTF-8 $file" \
        -n "morvik-convert --to-full" "$convert --to-full --encoding=$encoding $file" \
        -n "morvik-convert --to-half" "$convert --to-half --encoding=$encoding $file"
done
