#!/bin/sh
# Benchmarks morvik-convert on trees, the whole process, with files in the benchmark
# folder: --check of a tree of Debian's documentation, /usr/include and the Chinese
# and Japanese manual pages of manpages-zh and manpages-ja, unpacked, against ripgrep
# searching it for the same characters, with the default number of jobs and with one;
# -i on the 2,451 manual pages, where nearly every file changes, against sed -i
# replacing one character (what rewriting the files costs it) and doing the same
# conversion with its y command (slow on multibyte characters); and
# --protect=numbers,urls against the plain conversion of the 100 MB mixed text, in
# both directions. Checks first that sed and morvik-convert leave the same files.
# bench/cli/run.sh ends with "sh bench/cli/trees.sh"; both share the settings and the
# mixed text.
#
#     bench/cli/trees.sh
#
# Installs what it needs when missing. MORVIK_CLI_BENCH_BUILD sets the build folder
# (build-bench-cli), MORVIK_CLI_BENCH_DIR the folder for the test files and results
# (/dev/shm/morvik-cli-bench, or under $TMPDIR or /tmp without /dev/shm);
# MORVIK_CLI_BENCH_RUNS the hyperfine runs (10).
set -eu
cd "$(dirname "$0")/../.."
. bench/cli/settings.sh
runs=${MORVIK_CLI_BENCH_RUNS:-10}

tools/setup.sh hyperfine manpages-zh manpages-ja ripgrep

build_convert
jobs=$(nproc)
# sed's y command maps characters only in a UTF-8 locale.
export LC_ALL=C.UTF-8

mkdir -p "$work"
tree=$work/tree
man=$work/man
out=$work/out.txt
if [ ! -d "$tree" ]; then
    mkdir -p "$man"
    for language in zh_CN zh_TW ja; do
        cp -R /usr/share/man/$language "$man/$language"
    done
    # The pages are compressed; their links would point at the compressed names.
    find "$man" -type l -delete
    find "$man" -name '*.gz' -exec gunzip -f {} +
    mkdir -p "$tree"
    cp -R /usr/share/doc "$tree/doc"
    cp -R /usr/include "$tree/include"
    cp -R "$man" "$tree/man"
fi
echo "Tree: $(find "$tree" -type f | wc -l) files, $(du -sm "$tree" | cut -f1) MB;" \
    "manual pages: $(find "$man" -type f | wc -l) files, $(du -sm "$man" | cut -f1) MB; $jobs processors"

# The characters --to-half changes, for ripgrep and sed.
full=$(python3 -c 'print("".join(map(chr, range(0xFF01, 0xFF5F))) + "\u3000\u3002")')
sedScript=$work/to-half.sed
python3 - "$sedScript" <<'PYTHON'
import sys
full = "".join(map(chr, range(0xFF01, 0xFF5F))) + "\u3000\u3002"
half = "".join(map(chr, range(0x21, 0x7F))).replace("\\", "\\\\").replace("/", "\\/") + " ."
open(sys.argv[1], "w", encoding="utf-8").write(f"y/{full}/{half}/\n")
PYTHON
copy=$work/man-copy

echo
echo "=== sed -i and morvik-convert -i leave the same manual pages"
rm -rf "$copy" "$copy-sed" && cp -R "$man" "$copy" && cp -R "$man" "$copy-sed"
"$convert" --to-half -i "$copy" 2>/dev/null || true
find "$copy-sed" -type f -exec sed -i -f "$sedScript" {} +
diff -r "$copy" "$copy-sed" >/dev/null && echo "same files"
echo "changed: $(diff -rq "$man" "$copy" | wc -l) of $(find "$man" -type f | wc -l) files"
rm -rf "$copy-sed"

echo
echo "=== --check of the tree against ripgrep's search for the same characters"
# Both write every match to a file: ripgrep stops at a file's first match when its
# output is /dev/null.
hyperfine --shell=sh --ignore-failure --warmup 2 --runs "$runs" --export-json "$work/trees-check.json" \
    -n "rg -j$jobs" "rg --no-ignore -j$jobs -o '[$full]' '$tree' > '$out'" \
    -n "morvik-convert -j$jobs" "'$convert' --to-half --check '$tree' > '$out' 2>/dev/null" \
    -n "rg -j1" "rg --no-ignore -j1 -o '[$full]' '$tree' > '$out'" \
    -n "morvik-convert -j1" "'$convert' --to-half --check -j1 '$tree' > '$out' 2>/dev/null"
ratios "$work/trees-check.json" | tee "$work/trees-check.txt"

echo
echo "=== -i on the manual pages against sed -i (a fresh copy before each run)"
hyperfine --shell=sh --ignore-failure --warmup 1 --runs "$runs" --export-json "$work/trees-rewrite.json" \
    --prepare "rm -rf '$copy' && cp -R '$man' '$copy'" \
    -n "sed -i, one character" "find '$copy' -type f -exec sed -i 's/，/,/g' {} +" \
    -n "morvik-convert -i -j$jobs" "'$convert' --to-half -i '$copy' 2>/dev/null" \
    -n "sed -i, the mapping" "find '$copy' -type f -exec sed -i -f '$sedScript' {} +" \
    -n "morvik-convert -i -j1" "'$convert' --to-half -i -j1 '$copy' 2>/dev/null"
ratios "$work/trees-rewrite.json" | tee "$work/trees-rewrite.txt"
rm -rf "$copy"

echo
echo "=== --protect=numbers,urls against the plain conversion, 100 MB of mixed text"
text=$work/mixed-100M.txt
[ -f "$text" ] || python3 bench/cli/mixed_text.py 100000000 "$text"
for direction in half full; do
    hyperfine --shell=sh --warmup 2 --runs "$runs" --export-json "$work/protect-$direction.json" \
        -n "to-$direction" "'$convert' --to-$direction '$text' > '$out'" \
        -n "to-$direction --protect" "'$convert' --to-$direction --protect=numbers,urls '$text' > '$out'"
    ratios "$work/protect-$direction.json" | tee "$work/protect-$direction.txt"
done
rm -f "$out"

echo
echo "=== Summary"
cat "$work/trees-check.txt" "$work/trees-rewrite.txt" "$work/protect-half.txt" "$work/protect-full.txt"
