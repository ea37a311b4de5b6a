#!/usr/bin/env bash
# Prints the message API's figures through the C ABI: OutgoingMessage.Send calls per second
# (target: at least 5,000), and IncomingMessage.Read calls per second with 100 and with 20,000
# records waiting (target: within 20% of each other), and the memory a Read takes that meets a
# record of 200 MB (target: none; it is refused). Argument: seconds per measurement (default 2).
set -euo pipefail
cd "$(dirname "$0")/.."
./setup.sh >/dev/null
exec build/bench/message_api_bench "$@"
