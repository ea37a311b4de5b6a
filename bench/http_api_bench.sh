#!/usr/bin/env bash
# Prints tolvoHTTP's figures: records queued per second over HTTP with 1, 16 and 64 connections,
# the p50 and p99 of POST /v1/messages, beside the message API's Send rate in the same
# installation on the same disk (target: at 16 connections at least 0.8 of Send). Argument:
# seconds per measurement (default 3). TMPDIR chooses the disk.
set -euo pipefail
cd "$(dirname "$0")/.."
./setup.sh >/dev/null
exec build/bench/http_api_bench "$@"
