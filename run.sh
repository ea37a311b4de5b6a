#!/usr/bin/env bash
# Sets up, builds and starts the gateway's main job: a demo installation with two simulated
# modems. On a desktop it opens in the console, which runs the engines; on a terminal without
# a display both port engines and the routing engine run and the traffic is shown until Ctrl-C.
set -euo pipefail
cd "$(dirname "$0")"
./setup.sh
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec tools/demo/run_demo.sh --console build/bin build/demo
fi
exec tools/demo/run_demo.sh build/bin build/demo
