#!/bin/sh
# The Python module's benchmark: makes 100 MB of mixed text with bench/cli/mixed_text.py
# in /dev/shm (where there is one) and times bench_module.py on it with Debian's Python
# and the module of the default build. From the project root:
#
#     cmake --preset default && cmake --build build --target morvik_python
#     bench/python/run.sh [--runs N]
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
[ -f "$work/mixed.txt" ] || /usr/bin/python3 bench/cli/mixed_text.py 100000000 "$work/mixed.txt"
PYTHONPATH="$build/src/python" exec /usr/bin/python3 bench/python/bench_module.py "$@" "$work/mixed.txt"
