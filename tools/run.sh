#!/bin/sh
# Installs what is missing, builds both programs, says where they are and starts the window.
set -eu
cd "$(dirname "$0")/.."
tools/setup.sh
cmake --preset default
cmake --build --preset default --target morvik morvik-convert
cat <<END

Built:
  $PWD/build/src/app/morvik           the window
  $PWD/build/src/cli/morvik-convert   the command-line filter (morvik-convert --help)
Starting morvik...
END
exec build/src/app/morvik "$@"
