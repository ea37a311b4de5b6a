#!/usr/bin/env bash
# Prints the port engine's throughput at the modem's own pace: sends (single and three-part),
# receives, the first message on the air and arrival to IN record, against the modem simulator
# at 0, 100 and 500 ms per answer, each as a ratio to what the modem's answers allow; at zero
# latency also 300 messages through a 30-slot memory and the idle engine's CPU.
#   bench/throughput_bench.sh [LATENCIES_MS [SENDS [LONG_SENDS [RECEIVED [IDLE_S]]]]]   builds in build/
#   BUILD_DIR=build-x bench/throughput_bench.sh 0,100 50 20 60 20
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${BUILD_DIR:-build}
[ -f "$build_dir/CMakeCache.txt" ] || cmake -S . -B "$build_dir" >/dev/null
cmake --build "$build_dir" --target tolvoGSM modem_sim -j 2 >/dev/null
exec python3 bench/throughput_bench.py "$build_dir/bin" "$@"
