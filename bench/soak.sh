#!/usr/bin/env bash
# The soak: 24 port engines and the routing engine on simulated modems with mixed latencies and
# faults, traffic both ways at a steady rate and engines killed at random; prints what became of
# every message and the engines' RSS, descriptors and CPU; exits 1 on any loss.
#   bench/soak.sh                          3000 messages (builds in build/)
#   bench/soak.sh --messages 1000000 --rate 85 --in-rate 42 --kill-every 10
#   bench/soak.sh --seconds 600 --ports 8 --kill-every 10
#   BUILD_DIR=build-x bench/soak.sh ...
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${BUILD_DIR:-build}
[ -f "$build_dir/CMakeCache.txt" ] || cmake -S . -B "$build_dir" >/dev/null
cmake --build "$build_dir" --target tolvoGSM modem_sim QuiboSMS tolvo_message -j 2 >/dev/null
exec python3 bench/soak.py --bin "$build_dir/bin" "$@"
