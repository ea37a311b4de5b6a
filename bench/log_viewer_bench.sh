#!/usr/bin/env bash
# Prints the time the log viewer takes to list a log of 100,000 records (target: under 2 s) and
# to render its report to PDF (target: under 5 s). An argument sets another number of records.
set -euo pipefail
cd "$(dirname "$0")/.."
./setup.sh >/dev/null
exec build/bench/log_viewer_bench "$@"
