#!/bin/sh
# Benchmarks morvik-convert, the whole process, against nkf (full to half width) and
# uconv (both directions) on the same 100 MB mixed UTF-8 file in one hyperfine run per
# direction, after checking that its output equals what ToFullWidth/ToHalfWidth give;
# then measures its peak memory on 10 MB and on 1 GB of input.
#
#     bench/cli/run.sh
#
# Installs what it needs when missing. MORVIK_CLI_BENCH_BUILD sets the build folder
# (build-bench-cli), MORVIK_CLI_BENCH_DIR the folder for the test files and results
# (/tmp/morvik-cli-bench); MORVIK_CLI_BENCH_RUNS the hyperfine runs (5).
set -eu
cd "$(dirname "$0")/../.."
root=$(pwd)
build=${MORVIK_CLI_BENCH_BUILD:-$root/build-bench-cli}
work=${MORVIK_CLI_BENCH_DIR:-${TMPDIR:-/tmp}/morvik-cli-bench}
runs=${MORVIK_CLI_BENCH_RUNS:-5}

tools/setup.sh nkf icu-devtools hyperfine time

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMORVIK_BENCH=OFF >/dev/null
cmake --build "$build" --target morvik-convert morvik-reference-convert
convert=$build/src/cli/morvik-convert
reference=$build/tests/cli/morvik-reference-convert

mkdir -p "$work"
text=$work/mixed-100M.txt
small=$work/mixed-10M.txt
[ -f "$text" ] || python3 bench/cli/mixed_text.py 100000000 "$text"
[ -f "$small" ] || python3 bench/cli/mixed_text.py 10000000 "$small"

echo
echo "=== Output equals the routines' result on $text"
for direction in full half; do
    "$convert" --to-$direction "$text" >"$work/out-$direction.filter"
    "$reference" --to-$direction "$text" >"$work/out-$direction.routine"
    cmp "$work/out-$direction.filter" "$work/out-$direction.routine"
    echo "--to-$direction: equal, $(wc -c <"$work/out-$direction.filter") bytes"
    rm -f "$work/out-$direction.filter" "$work/out-$direction.routine"
done

echo
echo "=== Full width to half width, 100 MB (nkf -Z1 also converts other characters)"
hyperfine --shell=none --warmup 1 --runs "$runs" --export-markdown "$work/to-half.md" \
    -n morvik-convert "$convert --to-half $text" \
    -n nkf "nkf -W -w -Z1 $text" \
    -n uconv "uconv -x Fullwidth-Halfwidth $text"

echo
echo "=== Half width to full width, 100 MB (nkf has no such conversion)"
hyperfine --shell=none --warmup 1 --runs "$runs" --export-markdown "$work/to-full.md" \
    -n morvik-convert "$convert --to-full $text" \
    -n uconv "uconv -x Halfwidth-Fullwidth $text"

echo
echo "=== The floor: reading the same file and writing it unchanged"
hyperfine --shell=none --warmup 1 --runs "$runs" -n cat "cat $text"

echo
echo "=== Peak resident memory of morvik-convert"
for direction in full half; do
    rss=$(/usr/bin/time -f %M "$convert" --to-$direction "$small" 2>&1 >/dev/null)
    echo "--to-$direction, 10 MB file: $rss KiB"
    rss=$( (for _ in 1 2 3 4 5 6 7 8 9 10; do cat "$text"; done) |
        /usr/bin/time -f %M "$convert" --to-$direction 2>&1 >/dev/null)
    echo "--to-$direction, 1 GB through standard input: $rss KiB"
done
