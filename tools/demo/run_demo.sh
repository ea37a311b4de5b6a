#!/usr/bin/env bash
# The gateway's demo: an installation folder with two simulated modems (COM1, COM2), their
# settings, a keyword rule, an automatic reply and routing rules; both port engines and the
# routing engine run, a message is queued to each port and one through COM0, messages arrive,
# and the traffic is shown as it happens. Ctrl-C stops every process the demo started.
# With --console the same installation opens in the console instead, which runs the engines.
#   tools/demo/run_demo.sh [--console] BIN_FOLDER [DEMO_FOLDER]
set -euo pipefail
console=0
if [ "${1:-}" = "--console" ]; then console=1; shift; fi
bin=$(cd "${1:?the folder of the built programs}" && pwd)
demo=${2:-$(dirname "$bin")/demo}
rm -rf "$demo"
mkdir -p "$demo"/{Settings,SettingsFS,ModemInfo,InRules,IKeySettings,Scripts,PhoneBook,inject}
demo=$(cd "$demo" && pwd)
data=$demo/data
export TOLVOSMS_HOME=$demo TOLVOSMS_ALERTS=stderr

write() { printf '%s' "$2" > "$1"; }  # records have no final line break

# Installation files.
for f in tolvoGSM QuiboSMS; do ln -s "$bin/$f" "$demo/$f"; done
cp "$bin/ReadWriteTime.xml" "$demo/"
write "$demo/SetPath.xml" "<SetPath><IOPath>$data/</IOPath></SetPath>"
write "$demo/SerialPorts.xml" "<SerialPorts><COM1>$demo/COM1</COM1><COM2>$demo/COM2</COM2></SerialPorts>"
# The console makes its own Security.xml: at its first start it asks for a new password.
[ "$console" = 1 ] || write "$demo/Security.xml" "<Security><IgnoreMsg>0</IgnoreMsg></Security>"
write "$demo/RoutingRules.xml" "<RoutingRules><NR1>+49</NR1><PR1>COM1</PR1><NR2>+44</NR2><PR2>COM2</PR2><NR3></NR3><PR3></PR3><NR4></NR4><PR4></PR4><NR5></NR5><PR5></PR5><NR6></NR6><PR6></PR6><NR7></NR7><PR7></PR7><NR8></NR8><PR8></PR8><NR9></NR9><PR9></PR9><NR10></NR10><PR10></PR10><DCOM>COM2</DCOM></RoutingRules>"
write "$demo/IKeySettings/InvalidKeySettings.xml" "<IKey><IKSettDM></IKSettDM><IKSettSR>SR</IKSettSR><IKRes>Thank you. Send INFO for opening hours.</IKRes></IKey>"
for n in 1 2; do
  write "$demo/Settings/PortCOM$n.xml" "<Settings><ComPort>COM$n</ComPort><Status>Not Started</Status><Baud>19200</Baud><DataBits>8</DataBits><StopBits>1</StopBits><Parity>None</Parity><OwnNo>+4917000000$n</OwnNo><SMSC>+4917200000</SMSC><PIN></PIN><OutMsgCnt>5</OutMsgCnt><MsgValidity>1 Day</MsgValidity><LongMsg>1</LongMsg><Func>3</Func><Log>3</Log><SIMPH>SM</SIMPH></Settings>"
  write "$demo/SettingsFS/FSPortCOM$n.xml" "<FieldStr><FS>0</FS></FieldStr>"
  mkdir -p "$data/Msgs/PortCOM$n"/{IN,OUT} "$data/gLogs/PortCOM$n"/{IN,OUT,Err,SYS}
done
mkdir -p "$data/Msgs/PortCOM0/OUT" "$data/EMsg"

# The keyword rule INFO: a program that answers the sender through the command-line sender.
cat > "$demo/info-rule" <<RULE
#!/bin/sh
# Started by the engine as: info-rule PORT SENDER WORDS...
port=\${1#COM}
"$demo/QuiboSMS" "\$port" "\$2" "We are open 9 to 17, Monday to Friday."
RULE
chmod +x "$demo/info-rule"
write "$demo/InRules/INFO.xml" "<Keyword><DESC>Opening hours</DESC><Type>Exe</Type><SName></SName><ExePath>$demo/info-rule</ExePath></Keyword>"

pids=()
stop() {
  trap - INT TERM
  echo
  echo "Stopping the demo..."
  for pid in "${pids[@]}"; do kill -TERM "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  echo "The demo installation stays in $demo."
  exit 0
}
trap stop INT TERM

"$bin/modem_sim" --link "$demo/COM1" --link "$demo/COM2" --log "$demo/sent.jsonl" \
  --inject "$demo/inject" --operator "Demo Net" --rssi 22 > "$demo/simulator.log" 2>&1 &
pids+=($!)
for n in 1 2; do
  for _ in $(seq 50); do [ -e "$demo/COM$n" ] && break; sleep 0.1; done
done
queue_and_inject() {
  "$demo/QuiboSMS" 1 +4915112345678 "Hello from port COM1" > /dev/null
  "$demo/QuiboSMS" 2 +447700900123 "Hello from port COM2" > /dev/null
  "$demo/QuiboSMS" 0 +4916098765432 "Routed by its prefix through COM0" > /dev/null
  printf '+4915199990000\nINFO please' > "$demo/inject/COM1.1.txt"
  printf '+447700900555\nHello gateway' > "$demo/inject/COM2.1.txt"
}

if [ "$console" = 1 ]; then
  for f in TolvoSMS tolvoSMSAlert help; do ln -s "$bin/$f" "$demo/$f"; done
  queue_and_inject
  echo "Demo installation: $demo (modems COM1 and COM2 are simulated)."
  echo "The console opens: create a password, then press \"Run All\" on the Services tab."
  echo "Three messages wait in the queues and two in the modems; see them go in the"
  echo "simulator's log $demo/sent.jsonl and arrive in $data/Msgs/PortCOM<n>/IN."
  echo "\"Shutdown\" in the console (or its tray menu) stops the engines and ends the demo."
  unset TOLVOSMS_ALERTS  # the console's engines show their alerts on the desktop
  "$demo/TolvoSMS" || true
  stop
fi

for arg in portCOM1 portCOM2 PORTCOM0; do
  "$demo/tolvoGSM" "$arg" >> "$demo/engines.log" 2>&1 &
  pids+=($!)
done

echo "Demo installation: $demo"
echo "Modems COM1 and COM2 are simulated; the engines bring them up (about 15 seconds)."
# On a terminal the sender says what it queued; the line below says it for all three.
queue_and_inject
echo "Queued: one message to each port and one through COM0. Arriving: INFO on COM1, a greeting on COM2."
echo "Press Ctrl-C to stop."
echo

# The engines rewrite their status several times per 2-second poll cycle; those statuses say
# only that the port is working, so they count as "running" and the status line changes only
# when a port's state does.
shown_status() {
  case "$1" in
    "Started"|"Started..."|"Checking "*|"No incoming messages..."|"Processing message "*|"Sending message to "*)
      echo "running" ;;
    *) echo "$1" ;;
  esac
}

declare -A in_seen
status_line=""
sent_shown=0
while true; do
  if [ -f "$demo/sent.jsonl" ]; then
    total=$(wc -l < "$demo/sent.jsonl")
    if [ "$total" -gt "$sent_shown" ]; then
      tail -n +"$((sent_shown + 1))" "$demo/sent.jsonl" | head -n "$((total - sent_shown))" |
        sed -E 's/.*"link":"[^"]*\/(COM[0-9]+)".*"to":"([^"]*)".*"text":"(([^"\\]|\\.)*)".*/[modem \1] sent to \2: \3/'
      sent_shown=$total
    fi
  fi
  line=""
  for n in 1 2; do
    status=$(sed -n 's:.*<Status>\(.*\)</Status>.*:\1:p' "$demo/Settings/PortCOM$n.xml")
    line+="${line:+ | }COM$n $(shown_status "$status")"
    for f in "$data/Msgs/PortCOM$n/IN"/*.xml; do
      [ -e "$f" ] || continue
      [ -n "${in_seen[$f]:-}" ] && continue
      in_seen[$f]=1
      echo "[IN COM$n] $(basename "$f"): $(sed -e 's:<Msg><Dest>::' -e 's:</Dest><MsgTxt>: :' -e 's:</MsgTxt>.*::' "$f")"
    done
  done
  if [ "$line" != "$status_line" ]; then
    echo "[status] $line"
    status_line=$line
  fi
  sleep 0.3
done
