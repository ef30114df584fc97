#!/bin/sh
# Builds and runs the window benchmarks with one command:
#   1. large texts in the window: a conversion click against the memo alone (offscreen),
#      then the memory given back once the window idles after 清空;
#   2. the same at 50 MB with malloc's large buffers on transparent huge pages, which
#      shows how much of the difference is the kernel faulting in fresh memory;
#   3. start-up to first paint and idle memory of morvik against a bare Qt window, on a
#      virtual X server (Debian packages xvfb and xauth).
# Usage: bench/window/run.sh [BUILD_DIR]    (default: build-bench in the project root)
set -eu

root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build-bench}

"$root/tools/setup.sh" xvfb xauth

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMORVIK_BENCH=ON >/dev/null
cmake --build "$build" -j2 --target bench_window morvik bare_window startup_bench >/dev/null

echo "== Large texts in the window"
"$build/bench/window/bench_window"

echo
echo "== Diagnostic: 50 MB again, malloc's large buffers on huge pages (GLIBC_TUNABLES)"
GLIBC_TUNABLES=glibc.malloc.hugetlb=1 "$build/bench/window/bench_window" 50 | sed -n '/^click \/ memo alone/,$p'

echo
echo "== Start-up and idle memory"
if ! command -v xvfb-run >/dev/null 2>&1; then
    echo "xvfb-run not found: install the Debian packages xvfb and xauth" >&2
    exit 1
fi
xvfb-run -a -s "-screen 0 1280x1024x24" \
    "$build/bench/window/startup_bench" --runs 9 \
    "morvik=$build/src/app/morvik" "bare=$build/bench/window/bare_window"
