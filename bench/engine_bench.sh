#!/usr/bin/env bash
# Prints the port engine's figures: sending rate and CPU per message, idle CPU, peak memory,
# routing rate, receiving rate, time to the first message, and resident memory after 1,000 and
# after 100,000 messages each way (ENGINE_BENCH_GROWTH sets the second count; ENGINE_BENCH=growth
# prints these alone).   bench/engine_bench.sh [RECORDS [IDLE_SECONDS]]
set -euo pipefail
cd "$(dirname "$0")/.."
./setup.sh >/dev/null
exec python3 bench/engine_bench.py build/bin "$@"
