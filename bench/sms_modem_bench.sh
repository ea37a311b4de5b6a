#!/usr/bin/env bash
# Prints the SMS modem component's figures against a zero-latency modem simulator: messages
# sent (single part and 3-part), listed and deleted per second, each operation opening and
# closing the serial line on its own, then all within one session as the engine's phases do.
#   bench/sms_modem_bench.sh [SENDS]        builds in build/
#   BUILD_DIR=build-x bench/sms_modem_bench.sh
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${BUILD_DIR:-build}
[ -f "$build_dir/CMakeCache.txt" ] || cmake -S . -B "$build_dir" >/dev/null
cmake --build "$build_dir" --target sms_modem_bench modem_sim -j 2 >/dev/null
exec "$build_dir/bench/sms_modem_bench" "$build_dir/bin/modem_sim" "$@"
