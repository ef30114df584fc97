#!/bin/sh
# Benchmarks morvik-convert, the whole process, file to file through the page cache,
# side by side with `cat FILE > OUT` on two 100 MB texts: the mixed one (kanji, kana,
# ASCII words, full-width forms) and mostly-CJK prose (Chinese with full-width
# punctuation and a little ASCII). Prints the ratio of each direction's time to cat's.
# Before that it checks that the output equals what ToFullWidth/ToHalfWidth give and
# measures every path of the filter in memory; after it, nkf and uconv on the mixed
# text, the peak memory on 10 MB and on 1 GB of input, --check and the rewrites, and
# the encodings (bench/cli/encodings.sh), and trees, rewrites and protection
# (bench/cli/trees.sh).
#
#     bench/cli/run.sh
#
# Installs what it needs when missing. MORVIK_CLI_BENCH_BUILD sets the build folder
# (build-bench-cli), MORVIK_CLI_BENCH_DIR the folder for the test files and results
# (/dev/shm/morvik-cli-bench, or under $TMPDIR or /tmp without /dev/shm);
# MORVIK_CLI_BENCH_RUNS the hyperfine runs (10).
set -eu
cd "$(dirname "$0")/../.."
. bench/cli/settings.sh
runs=${MORVIK_CLI_BENCH_RUNS:-10}

tools/setup.sh nkf icu-devtools hyperfine time manpages-zh manpages-ja ripgrep

build_convert morvik-reference-convert bench_utf8filter
reference=$build/tests/cli/morvik-reference-convert

mkdir -p "$work"
mixed=$work/mixed-100M.txt
cjk=$work/cjk-100M.txt
small=$work/mixed-10M.txt
[ -f "$mixed" ] || python3 bench/cli/mixed_text.py 100000000 "$mixed"
[ -f "$cjk" ] || python3 bench/cli/cjk_text.py 100000000 "$cjk"
[ -f "$small" ] || python3 bench/cli/mixed_text.py 10000000 "$small"
out=$work/out.txt

echo
echo "=== Output equals the routines' result"
for text in "$mixed" "$cjk"; do
    for direction in full half; do
        "$convert" --to-$direction "$text" >"$work/out-$direction.filter"
        "$reference" --to-$direction "$text" >"$work/out-$direction.routine"
        cmp "$work/out-$direction.filter" "$work/out-$direction.routine"
        echo "$(basename "$text") --to-$direction: equal, $(wc -c <"$work/out-$direction.filter") bytes"
        rm -f "$work/out-$direction.filter" "$work/out-$direction.routine"
    done
done

echo
echo "=== Every path of the filter in memory, 128 KiB chunks (the widest one is used)"
"$build/bench/cli/bench_utf8filter" "$mixed" "$cjk"

# Each command writes a file, as cat does: the shell's redirection is part of what is
# measured, and hyperfine subtracts the cost of starting that shell.
for text in "$mixed" "$cjk"; do
    name=$(basename "$text" .txt)
    echo
    echo "=== Against cat, file to file: $name"
    hyperfine --shell=sh --warmup 2 --runs "$runs" --export-json "$work/$name-cat.json" \
        --export-markdown "$work/$name-cat.md" \
        -n cat "cat '$text' > '$out'" \
        -n to-half "'$convert' --to-half '$text' > '$out'" \
        -n to-full "'$convert' --to-full '$text' > '$out'"
    echo "Ratios to cat, $name:"
    ratios "$work/$name-cat.json" | tee "$work/$name-ratios.txt"
done
rm -f "$out"

echo
echo "=== Full width to half width, mixed text to standard output (nkf -Z1 also converts other characters)"
hyperfine --shell=none --warmup 1 --runs 5 --export-markdown "$work/to-half.md" \
    -n morvik-convert "$convert --to-half $mixed" \
    -n nkf "nkf -W -w -Z1 $mixed" \
    -n uconv "uconv -x Fullwidth-Halfwidth $mixed"

echo
echo "=== Half width to full width, mixed text to standard output (nkf has no such conversion)"
hyperfine --shell=none --warmup 1 --runs 5 --export-markdown "$work/to-full.md" \
    -n morvik-convert "$convert --to-full $mixed" \
    -n uconv "uconv -x Halfwidth-Fullwidth $mixed"

echo
echo "=== Peak resident memory of morvik-convert"
for direction in full half; do
    rss=$(/usr/bin/time -f %M "$convert" --to-$direction "$small" 2>&1 >/dev/null)
    echo "--to-$direction, 10 MB file: $rss KiB"
    rss=$( (for _ in 1 2 3 4 5 6 7 8 9 10; do cat "$mixed"; done) |
        /usr/bin/time -f %M "$convert" --to-$direction 2>&1 >/dev/null)
    echo "--to-$direction, 1 GB through standard input: $rss KiB"
done

# Check mode and the rewrites against cat and the conversion they stand in for: a check
# of a clean file (what CI sees), a check that reports every change, -i and -o.
echo
echo "=== Check and rewrite modes, mixed text"
clean=$work/mixed-100M-half.txt
copy=$work/mixed-100M-copy.txt
"$convert" --to-half "$mixed" >"$clean"
# --check exits with 1 when something would change.
hyperfine --shell=sh --ignore-failure --warmup 2 --runs "$runs" --export-json "$work/modes-ratios.json" \
    --prepare "cp '$mixed' '$copy'" \
    -n cat "cat '$mixed' > '$out'" \
    -n to-half "'$convert' --to-half '$mixed' > '$out'" \
    -n check-clean "'$convert' --to-half --check '$clean' > '$out'" \
    -n check-every-change "'$convert' --to-half --check '$mixed' > '$out' 2>/dev/null" \
    -n output "'$convert' --to-half '$mixed' -o '$out'" \
    -n in-place "'$convert' --to-half -i '$copy'" \
    -n in-place-unchanged "'$convert' --to-half -i '$clean'"
echo "Ratios to cat, check and rewrite modes:"
ratios "$work/modes-ratios.json" | tee "$work/modes-ratios.txt"
rm -f "$out" "$copy" "$clean"

# UTF-16 with a byte-order mark against cat, and --encoding against iconv alone.
MORVIK_CLI_BENCH_BUILD=$build MORVIK_CLI_BENCH_DIR=$work sh bench/cli/encodings.sh
# Trees against ripgrep, -i against sed -i, --protect against the plain conversion.
MORVIK_CLI_BENCH_BUILD=$build MORVIK_CLI_BENCH_DIR=$work sh bench/cli/trees.sh

# The kana class on Japanese text rich in half-width katakana.
MORVIK_CLI_BENCH_BUILD=$build MORVIK_CLI_BENCH_DIR=$work sh bench/cli/kana.sh
# --fold on the same text.
MORVIK_CLI_BENCH_BUILD=$build MORVIK_CLI_BENCH_DIR=$work sh bench/cli/fold.sh

echo
echo "=== Summary: ratios to cat"
for text in "$mixed" "$cjk"; do
    name=$(basename "$text" .txt)
    echo "$name:"
    cat "$work/$name-ratios.txt"
done
echo "check and rewrite modes, mixed text:"
cat "$work/modes-ratios.txt"
