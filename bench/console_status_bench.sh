#!/usr/bin/env bash
# Prints the time of one console status refresh with 24 configured ports (target: under 5 ms).
set -euo pipefail
cd "$(dirname "$0")/.."
./setup.sh >/dev/null
exec build/bench/console_status_bench "$@"
