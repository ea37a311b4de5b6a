#!/usr/bin/env bash
# Prints the throughput of three machines of two simulated modems sharing one PostgreSQL queue
# through their bridges, as a ratio to the modems' own rates, and the database round trips per
# message, at simulator latencies of 0 and 100 ms.
#   bench/pg_bridge_bench.sh [LATENCIES_MS [ROWS_AT_0 [ROWS_AT_100]]]   builds in build/
#   BUILD_DIR=build-x bench/pg_bridge_bench.sh 0 3000
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${BUILD_DIR:-build}
[ -f "$build_dir/CMakeCache.txt" ] || cmake -S . -B "$build_dir" >/dev/null
cmake --build "$build_dir" --target tolvoGSM modem_sim tolvoPGBridge -j 2 >/dev/null
exec python3 bench/pg_bridge_bench.py "$build_dir/bin" "$@"
