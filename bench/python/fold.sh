#!/bin/sh
# The fold's Python benchmark: makes 100 MB of Japanese prose rich in half-width
# katakana with bench/cli/kana_text.py in /dev/shm (where there is one) and times
# bench_fold.py on its first 20 M characters with Debian's Python and the module of
# the default build. From the project root:
#
#     cmake --preset default && cmake --build build --target morvik_python
#     bench/python/fold.sh [--runs N]
#
# MORVIK_PYTHON_BENCH_BUILD sets the build folder (build), MORVIK_PYTHON_BENCH_DIR the
# folder for the text.
set -eu
root=$(pwd)
build=${MORVIK_PYTHON_BENCH_BUILD:-$root/build}
shm=/dev/shm
[ -d "$shm" ] && [ -w "$shm" ] || shm=${TMPDIR:-/tmp}
work=${MORVIK_PYTHON_BENCH_DIR:-$shm/morvik-python-bench}
mkdir -p "$work"
[ -f "$work/kana.txt" ] || /usr/bin/python3 bench/cli/kana_text.py 100000000 "$work/kana.txt"
PYTHONPATH="$build/src/python" exec /usr/bin/python3 bench/python/bench_fold.py "$@" "$work/kana.txt"
