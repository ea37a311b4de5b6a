#!/usr/bin/env bash
# Prints what delivery reports cost the send rate: one queue sent with reports off and on,
# against the modem simulator at 0 and 100 ms per answer (messages per second, engine CPU, and
# the time until every message is recorded as delivered).
#   bench/delivery_bench.sh [LATENCIES_MS [MESSAGES]]   builds in build/
#   BUILD_DIR=build-x bench/delivery_bench.sh 0 50
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${BUILD_DIR:-build}
[ -f "$build_dir/CMakeCache.txt" ] || cmake -S . -B "$build_dir" >/dev/null
cmake --build "$build_dir" --target tolvoGSM modem_sim -j 2 >/dev/null
exec python3 bench/delivery_bench.py "$build_dir/bin" "$@"
