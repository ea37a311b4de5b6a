#!/usr/bin/env bash
# The simulator checked from outside: the gammu client, which knows real modems, identifies
# it, sends through it, reads back an injected message and deletes it.
#   gammu_test.sh PATH_TO_MODEM_SIM
set -euo pipefail
sim=$1
command -v gammu >/dev/null || { echo "gammu is not installed"; exit 77; }

work=$(mktemp -d)
sim_pid=
cleanup() {
    if [ -n "$sim_pid" ]; then kill "$sim_pid" 2>/dev/null || true; wait "$sim_pid" 2>/dev/null || true; fi
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "FAIL: $*"
    echo "--- gammu log (AT dialogue):"
    grep -E '^[0-9]+ "|rror' "$work/gammu.log" 2>/dev/null | tail -40 || true
    echo "--- simulator:"
    cat "$work/sim.err" || true
    exit 1
}

mkdir "$work/in"
"$sim" --link "$work/gsm0" --log "$work/sent.jsonl" --inject "$work/in" \
    --manufacturer "Quectel" --model "M35" --revision "M35FAR02A01" --imei "490154203237518" \
    2>"$work/sim.err" &
sim_pid=$!
for _ in $(seq 500); do [ -L "$work/gsm0" ] && break; sleep 0.02; done
[ -L "$work/gsm0" ] || fail "the link did not appear"

cat >"$work/gammurc" <<RC
[gammu]
device = $work/gsm0
connection = at
logformat = textall
logfile = $work/gammu.log
RC
run_gammu() { timeout 120 gammu -c "$work/gammurc" "$@"; }

# 1. identify
run_gammu identify >"$work/identify.out" 2>&1 || fail "gammu identify: $(cat "$work/identify.out")"
grep -Eq '^Manufacturer +: Quectel$' "$work/identify.out" || fail "manufacturer: $(cat "$work/identify.out")"
grep -Eq '^Firmware +: M35FAR02A01$' "$work/identify.out" || fail "firmware: $(cat "$work/identify.out")"
grep -Eq '^IMEI +: 490154203237518$' "$work/identify.out" || fail "IMEI: $(cat "$work/identify.out")"
grep -q 'M35' "$work/identify.out" || fail "model: $(cat "$work/identify.out")"

# 2. send: one GSM 7-bit message and one UCS2 message appear in the log
run_gammu sendsms TEXT +491701234567 -text "Hello from gammu" >"$work/send.out" 2>&1 ||
    fail "gammu sendsms: $(cat "$work/send.out")"
run_gammu sendsms TEXT 0170765 -unicode -text "Привет" >>"$work/send.out" 2>&1 ||
    fail "gammu sendsms -unicode: $(cat "$work/send.out")"
grep -q '"to":"+491701234567","text":"Hello from gammu","coding":"gsm7","udh":null' \
    "$work/sent.jsonl" || fail "first message not logged: $(cat "$work/sent.jsonl")"
grep -q '"to":"0170765","text":"Привет","coding":"ucs2"' "$work/sent.jsonl" ||
    fail "second message not logged: $(cat "$work/sent.jsonl")"
[ "$(wc -l <"$work/sent.jsonl")" -eq 2 ] || fail "expected 2 log lines: $(cat "$work/sent.jsonl")"

# 3. receive: an injected text is read back
printf '+4915112345678\nGrüße aus dem Simulator\n' >"$work/in/.gsm0.1.txt"
mv "$work/in/.gsm0.1.txt" "$work/in/gsm0.1.txt"
for _ in $(seq 500); do [ -e "$work/in/gsm0.1.txt" ] || break; sleep 0.02; done
[ -e "$work/in/gsm0.1.txt" ] && fail "the inject file was not taken"
run_gammu getallsms >"$work/get.out" 2>&1 || fail "gammu getallsms: $(cat "$work/get.out")"
grep -q '"+4915112345678"' "$work/get.out" || fail "sender not read back: $(cat "$work/get.out")"
grep -q 'Grüße aus dem Simulator' "$work/get.out" || fail "text not read back: $(cat "$work/get.out")"

# 4. delete: the message is gone from the SIM memory (folder 1, location 1)
run_gammu deletesms 1 1 >"$work/delete.out" 2>&1 || fail "gammu deletesms: $(cat "$work/delete.out")"
run_gammu getallsms >"$work/get2.out" 2>&1 || true
grep -q '+4915112345678' "$work/get2.out" && fail "message still there: $(cat "$work/get2.out")"

echo "gammu identified the modem, sent 2 messages, read 1 back and deleted it"
