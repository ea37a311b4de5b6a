#!/usr/bin/env bash
# Prints the PDU codec's figures: single-part SMS-SUBMIT PDUs encoded and SMS-DELIVER PDUs
# decoded per second. Target on the reference machine: at least 1,000,000 each way.
#   bench/pdu_bench.sh            builds in build/
#   BUILD_DIR=build-x bench/pdu_bench.sh
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${BUILD_DIR:-build}
[ -f "$build_dir/CMakeCache.txt" ] || cmake -S . -B "$build_dir" >/dev/null
cmake --build "$build_dir" --target pdu_bench -j 2 >/dev/null
exec "$build_dir/bench/pdu_bench" "$@"
