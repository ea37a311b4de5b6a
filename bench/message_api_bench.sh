#!/usr/bin/env bash
# Prints the message API's figures: OutgoingMessage.Send calls per second through the C ABI
# (target: at least 5,000). Argument: seconds per measurement (default 2).
set -euo pipefail
cd "$(dirname "$0")/.."
./setup.sh >/dev/null
exec build/bin/message_api_bench "$@"
