#!/usr/bin/env bash
# The demo end to end: every message of its story goes out and arrives, the status line is
# printed only when it changes (not at every poll cycle), and SIGTERM stops everything it started.
#   tools/demo/demo_test.sh BIN_FOLDER
set -euo pipefail
bin=$(cd "${1:?the folder of the built programs}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
demo_pid=
cleanup() {
  if [ -n "$demo_pid" ]; then kill -TERM "$demo_pid" 2>/dev/null || true; wait "$demo_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; echo "--- demo output"; cat "$work/out"; exit 1; }

"$here/run_demo.sh" "$bin" "$work/demo" > "$work/out" 2>&1 &
demo_pid=$!

# Four messages and two replies are sent (one routed through COM0); the greeting on COM2 is
# stored. Start-up takes about 15 s, more on a loaded machine.
for _ in $(seq 600); do
  if [ "$(grep -c '^\[modem COM' "$work/out" || true)" -ge 5 ] && grep -q '^\[IN COM2\]' "$work/out"; then
    break
  fi
  sleep 0.2
done
[ "$(grep -c '^\[modem COM' "$work/out" || true)" -ge 5 ] || fail "the demo's messages were not all sent"
grep -q '^\[status\] COM1 running | COM2 running$' "$work/out" || fail "no status line with both ports running"

# The ports now only poll: three more cycles bring no new status line.
before=$(grep -c '^\[status\]' "$work/out")
sleep 6
after=$(grep -c '^\[status\]' "$work/out")
[ "$before" = "$after" ] || fail "status lines while nothing changed ($before, then $after)"
# And no line repeats the one before it.
if grep '^\[status\]' "$work/out" | uniq -d | grep -q .; then fail "a status line was printed twice in a row"; fi

kill -TERM "$demo_pid"
status=0
wait "$demo_pid" || status=$?
demo_pid=
[ "$status" = 0 ] || fail "the demo ended with status $status"
grep -q '^Stopping the demo' "$work/out" || fail "the demo did not say it stopped"
# The simulator removes its links when it stops.
[ ! -e "$work/demo/COM1" ] && [ ! -e "$work/demo/COM2" ] || fail "the simulator's links are left"
echo "demo: $(grep -c '^\[status\]' "$work/out") status lines, all sent, stopped cleanly"
