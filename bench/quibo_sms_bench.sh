#!/usr/bin/env bash
# Prints QuiboSMS wall times as a calling script sees them (start to exit): one message, and a
# phone book of 10,000 numbers. Targets on the reference machine: under 5 ms and under 1 s.
# Every record is on disk when the program exits, so the figures depend on the disk under
# TMPDIR (put it on the disk the data folder would live on, not on tmpfs).
#   bench/quibo_sms_bench.sh [runs]     BUILD_DIR=build-x bench/quibo_sms_bench.sh
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir="${BUILD_DIR:-build}"
[ "$build_dir" = build ] && ./setup.sh >/dev/null
program="$PWD/$build_dir/bin/QuiboSMS"
runs="${1:-20}"

home="$(mktemp -d "${TMPDIR:-/tmp}/quibosms_bench.XXXXXX")"
trap 'rm -rf "$home"' EXIT
mkdir -p "$home/data" "$home/PhoneBook"
printf '<SetPath><IOPath>%s/data/</IOPath></SetPath>' "$home" >"$home/SetPath.xml"
for i in $(seq 1 10000); do printf '+4917%07d\r\n' "$i"; done >"$home/PhoneBook/bench.txt"
export TOLVOSMS_HOME="$home" TOLVOSMS_ALERTS=stderr

# Runs the program once; prints its wall time in milliseconds. The queue is emptied first,
# outside the measured time; its folders stay, as in a gateway that is in use.
time_run() {
  rm -rf "$home/data/Msgs/PortCOM3/OUT"; mkdir -p "$home/data/Msgs/PortCOM3/OUT"
  sync
  local start="$EPOCHREALTIME"
  "$program" "$@" || { echo "QuiboSMS failed (status $?)" >&2; exit 1; }
  local end="$EPOCHREALTIME"
  awk -v s="$start" -v e="$end" 'BEGIN { printf "%.3f\n", (e - s) * 1000 }'
}

# min, median and max of the figures on standard input
summary() {
  sort -n | awk '{ v[NR] = $1 } END { printf "min %.1f  median %.1f  max %.1f", v[1], v[int((NR + 1) / 2)], v[NR] }'
}

one="$(for _ in $(seq 1 "$runs"); do time_run 3 +914402776190 Hello world; done | summary)"
echo "QuiboSMS one message:            $one ms  ($runs runs; target < 5 ms)"
book_runs=$(( runs < 5 ? runs : 5 ))
book="$(for _ in $(seq 1 "$book_runs"); do time_run 3 bench.txt Hello world; done | summary)"
queued="$(ls "$home/data/Msgs/PortCOM3/OUT" | wc -l)"
echo "QuiboSMS phone book of 10,000:   $book ms  ($book_runs runs, $queued records each; target < 1000 ms)"
