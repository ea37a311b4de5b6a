#!/usr/bin/env bash
# Prints the shared data store's figures. Targets on the reference machine: at least 20,000 log
# records written and 50,000 read per second; one resolve under 2 ms in a folder of 10,000 files.
set -euo pipefail
cd "$(dirname "$0")/.."
./setup.sh >/dev/null
exec build/bench/store_bench "$@"
