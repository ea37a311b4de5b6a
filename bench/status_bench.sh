#!/usr/bin/env bash
# Prints the time tolvoGSM --status takes beside 300,000 old sent records (target: under 50 ms),
# the time it takes by listing the folder, and how fast retention archives them. An argument
# sets another number of records.
set -euo pipefail
cd "$(dirname "$0")/.."
./setup.sh >/dev/null
exec build/bench/status_bench "$@"
