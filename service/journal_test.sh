#!/usr/bin/env bash
# What journalctl -u tolvogsm@portCOM1 would show: a port engine against the simulator, with the
# system log socket /dev/log played by this test in a private mount namespace (/dev of the
# machine stays untouched). Each line must come from LOG_DAEMON under "tolvoGSM-COM1".
#   journal_test.sh <tolvoGSM> <modem_sim>
# Exit 77: no private mount namespace or overlay mount on this machine.
set -euo pipefail
engine=$1
simulator=$2
tmp=$(mktemp -d)
install=$tmp/install
log=$tmp/syslog
simulator_pid=
cleanup() {
    [ -n "$simulator_pid" ] && kill "$simulator_pid" 2>/dev/null && wait "$simulator_pid" || true
    rm -rf "$tmp"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*" >&2
    echo "--- system log:" >&2
    cat "$log" >&2 2>/dev/null || true
    exit 1
}

wait_for() {  # a grep pattern in the log, 40 s at most
    for _ in $(seq 400); do
        grep -q -- "$1" "$log" 2>/dev/null && return 0
        sleep 0.1
    done
    fail "no line matching '$1'"
}

unshare -m true 2>/dev/null || {
    echo "no private mount namespace here (unshare -m)"
    exit 77
}

mkdir -p "$install"/{Settings,SettingsFS,ModemInfo} "$tmp/data"
printf '<SetPath><IOPath>%s/</IOPath></SetPath>' "$tmp/data" >"$install/SetPath.xml"
printf '<ReadWriteTime><RD1>50</RD1><RD2>300</RD2></ReadWriteTime>' >"$install/ReadWriteTime.xml"
printf '<SerialPorts><COM1>%s</COM1></SerialPorts>' "$tmp/COM1" >"$install/SerialPorts.xml"
printf '<Settings><ComPort>COM1</ComPort><Status>Not Started</Status><Baud>19200</Baud><DataBits>8</DataBits><StopBits>1</StopBits><Parity>None</Parity><OwnNo>+491700000001</OwnNo><SMSC>+4917000001</SMSC><PIN></PIN><OutMsgCnt>5</OutMsgCnt><MsgValidity>Maximum</MsgValidity><LongMsg>1</LongMsg><Func>3</Func><Log>0</Log><SIMPH>SM</SIMPH></Settings>' \
    >"$install/Settings/PortCOM1.xml"
printf '<FieldStr><FS>0</FS></FieldStr>' >"$install/SettingsFS/FSPortCOM1.xml"
# An alert: the engine says it ignores a broken Security.xml.
printf '<Security><IgnoreMsg>' >"$install/Security.xml"

"$simulator" --link "$tmp/COM1" >"$tmp/simulator.out" 2>&1 &
simulator_pid=$!
for _ in $(seq 100); do [ -e "$tmp/COM1" ] && break; sleep 0.1; done
[ -e "$tmp/COM1" ] || fail "the simulator made no link: $(cat "$tmp/simulator.out")"

# In the namespace: /dev is an overlay of the real one (its pseudo-terminals bound back in), and
# a small listener owns /dev/log. The engine runs until its start flag goes, as the console
# stops it.
mkdir -p "$tmp"/{up,work,pts,shm}
status=0
TOLVOSMS_HOME=$install unshare -m sh -c '
    tmp=$1 engine=$2 simulator=$3 simulator_pid=$4
    mount --make-rprivate /
    mount --bind /dev/pts "$tmp/pts" && mount --bind /dev/shm "$tmp/shm" &&
        mount -t overlay overlay -o "lowerdir=/dev,upperdir=$tmp/up,workdir=$tmp/work" /dev &&
        mount --bind "$tmp/pts" /dev/pts && mount --bind "$tmp/shm" /dev/shm || exit 77
    python3 -c "
import socket, sys
s = socket.socket(socket.AF_UNIX, socket.SOCK_DGRAM)
s.bind(\"/dev/log\")
open(sys.argv[1] + \".ready\", \"w\").close()
with open(sys.argv[1], \"a\") as log:
    while True:
        log.write(s.recv(65536).decode(\"utf-8\", \"replace\") + \"\\n\")
        log.flush()
" "$tmp/syslog" &
    listener=$!
    for _ in $(seq 200); do [ -e "$tmp/syslog.ready" ] && break; sleep 0.05; done
    [ -e "$tmp/syslog.ready" ] || exit 3
    "$engine" portCOM1 >"$tmp/engine.out" 2>&1 &
    engine_pid=$!
    for _ in $(seq 400); do grep -q "status: Checking messages to send" "$tmp/syslog" 2>/dev/null && break; sleep 0.1; done
    # The modem goes away (its link with it) and comes back: the engine waits, then goes on.
    kill $simulator_pid
    for _ in $(seq 400); do grep -q "status: Waiting for the modem" "$tmp/syslog" 2>/dev/null && break; sleep 0.1; done
    "$simulator" --link "$tmp/COM1" >>"$tmp/simulator.out" 2>&1 &
    simulator_pid=$!
    for _ in $(seq 400); do grep -q "answers again" "$tmp/syslog" 2>/dev/null && break; sleep 0.1; done
    rm -f "$TOLVOSMS_HOME/StartportCOM1.sch"
    wait $engine_pid
    rc=$?
    # The last lines may still wait in the socket: the listener writes them before it goes.
    for _ in $(seq 100); do grep -q "status: Not Started" "$tmp/syslog" && break; sleep 0.05; done
    kill $listener $simulator_pid
    exit $rc
' sh "$tmp" "$engine" "$simulator" "$simulator_pid" || status=$?
simulator_pid=
[ $status = 77 ] && {
    echo "overlay mounts of /dev are not allowed here"
    exit 77
}
[ $status = 0 ] || fail "the engine exited $status: $(cat "$tmp/engine.out")"

# <facility * 8 + priority>: daemon is 3, so notice is <29>, info <30>, warning <28>.
ident='tolvoGSM-COM1\[[0-9]*\]: '
wait_for "^<30>.*${ident}status: Searching for GSM modem\.\.\.$"
wait_for "^<29>.*${ident}status: Started$"
wait_for "^<30>.*${ident}status: Checking incoming messages\.\.\.$"
wait_for "^<28>.*${ident}tolvoGSM: Security.xml ignored: "
# The loss: an alert and an error once, the status at each change; the return once.
wait_for "^<28>.*${ident}tolvoGSM: portCOM1 lost its modem: \[COM1\] .*; waiting for it to come back$"
wait_for "^<27>.*${ident}\[COM1\] .*; waiting for the modem$"
wait_for "^<29>.*${ident}status: Waiting for the modem \[\[COM1\] "
wait_for "^<29>.*${ident}the modem of COM1 answers again after [0-9]* s: portCOM1 goes on$"
[ "$(grep -c "answers again" "$log")" = 1 ] || fail "the return said more than once"
wait_for "^<29>.*${ident}status: Not Started$"
others=$(grep -v "$ident" "$log" || true)
[ -z "$others" ] || fail "lines under another name or facility: $others"
echo "ok"
