#!/bin/sh
# Installs what is missing, builds Morvik and starts it.
set -eu
cd "$(dirname "$0")/.."
tools/setup.sh
cmake --preset default
cmake --build --preset default --target morvik
exec build/src/app/morvik
