# The settings bench/cli/run.sh and bench/cli/encodings.sh share; sourced from the
# project root. MORVIK_CLI_BENCH_BUILD sets the build folder (build-bench-cli),
# MORVIK_CLI_BENCH_DIR the folder for the test files and results.
root=$(pwd)
build=${MORVIK_CLI_BENCH_BUILD:-$root/build-bench-cli}
# Files live in /dev/shm where there is one: the page cache without a disk behind it,
# so that writing back dirty pages (1.5 times as many for a full-width result) does not
# swamp what is measured.
shm=/dev/shm
[ -d "$shm" ] && [ -w "$shm" ] || shm=${TMPDIR:-/tmp}
work=${MORVIK_CLI_BENCH_DIR:-$shm/morvik-cli-bench}
