#!/usr/bin/env bash
# Sets up, builds and starts the gateway's main job: a demo installation with two simulated
# modems, both port engines and the routing engine, showing the traffic until Ctrl-C.
set -euo pipefail
cd "$(dirname "$0")"
./setup.sh
exec tools/demo/run_demo.sh build/bin build/demo
