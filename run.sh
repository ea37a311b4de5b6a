#!/usr/bin/env bash
# Sets up, builds and starts the gateway's main job.
set -euo pipefail
cd "$(dirname "$0")"
./setup.sh
echo "tolvoSMS is built in build/bin. The gateway's main job (the port engines on a demo"
echo "installation) arrives with the engine; until then there is nothing to run."
