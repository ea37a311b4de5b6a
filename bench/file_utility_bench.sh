#!/usr/bin/env bash
# Prints the file utility's figure: the memory ReadFileFirstLine takes for the first line of a
# file of 312 MB (target: none beyond noise).
set -euo pipefail
cd "$(dirname "$0")/.."
./setup.sh >/dev/null
exec build/bench/file_utility_bench "$@"
