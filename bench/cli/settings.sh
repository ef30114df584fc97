# What the filter's benchmarks (bench/cli/*.sh) share; sourced from the project root. MORVIK_CLI_BENCH_BUILD sets the build folder (build-bench-cli),
# MORVIK_CLI_BENCH_DIR the folder for the test files and results.
root=$(pwd)
build=${MORVIK_CLI_BENCH_BUILD:-$root/build-bench-cli}
# Files live in /dev/shm where there is one: the page cache without a disk behind it,
# so that writing back dirty pages (1.5 times as many for a full-width result) does not
# swamp what is measured.
shm=/dev/shm
[ -d "$shm" ] && [ -w "$shm" ] || shm=${TMPDIR:-/tmp}
work=${MORVIK_CLI_BENCH_DIR:-$shm/morvik-cli-bench}

# build_convert [TARGET...]: the benchmarks' optimised build of morvik-convert and of
# any other targets named; sets $convert.
build_convert() {
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMORVIK_BENCH=ON >/dev/null
    cmake --build "$build" --target morvik-convert "$@"
    convert=$build/src/cli/morvik-convert
}

# ratios FILE.json: each command of a hyperfine run, its mean time with its spread, and
# that mean divided by the first command's.
ratios() {
    python3 - "$1" <<'PYTHON'
import json, sys
results = json.load(open(sys.argv[1]))["results"]
first = results[0]
for r in results:
    print(f"  {r['command']:<22} {r['mean'] * 1e3:7.1f} ms ± {r['stddev'] * 1e3:5.1f} (best {r['min'] * 1e3:7.1f})"
          f"   {r['mean'] / first['mean']:5.2f} × {first['command']}")
PYTHON
}
