#!/usr/bin/env bash
# Prints the time from the console's start to its main window on the screen, with SSms "0"
# (no login) and the splash's two one-second ticks left out, on an installation with 24
# configured ports. Target: under 300 ms.   bench/console_start_bench.sh [RUNS]
# Runs on an X server when there is a display (or xvfb-run), else on Qt's offscreen platform.
set -euo pipefail
cd "$(dirname "$0")/.."
./setup.sh >/dev/null
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec build/bench/console_start_bench "$@"
elif command -v xvfb-run >/dev/null; then
  exec xvfb-run -a -s "-screen 0 1280x900x24" build/bench/console_start_bench "$@"
else
  QT_QPA_PLATFORM=offscreen exec build/bench/console_start_bench "$@"
fi
