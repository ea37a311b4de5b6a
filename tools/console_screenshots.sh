#!/usr/bin/env bash
# Pictures of every window, tab, dialog and message box of the console (and of the log viewer
# and the script editor when they are built), as a person sees them
# on a desktop: an installation with two ports is made, and the console's tour runs under Xvfb.
#   tools/console_screenshots.sh [BUILD_FOLDER] [OUTPUT_FOLDER]   (defaults: build, screenshots)
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(cd "${1:-build}" && pwd)
out=${2:-screenshots}
mkdir -p "$out"
out=$(cd "$out" && pwd)
[ -x "$build/tests/console_tour" ] || { echo "build console_tour first: cmake --build $build --target console_tour" >&2; exit 1; }

install=$(mktemp -d)
trap 'rm -rf "$install"' EXIT
write() { printf '%s' "$2" > "$1"; }
mkdir -p "$install"/{Settings,SettingsFS,ModemInfo}
ln -s "$build/bin/help" "$install/help"
for f in tolvoGSM TolvoSMS; do ln -s "$build/bin/$f" "$install/$f"; done
write "$install/SetPath.xml" "<SetPath><IOPath>$install/data/</IOPath></SetPath>"
status=("" "Started" "Not Started")
signal=("" 71 28)
for n in 1 2; do
  write "$install/Settings/PortCOM$n.xml" "<Settings><ComPort>COM$n</ComPort><Status>${status[$n]}</Status><Baud>19200</Baud><DataBits>8</DataBits><StopBits>1</StopBits><Parity>None</Parity><OwnNo>+4917000000$n</OwnNo><SMSC>+4917200000</SMSC><PIN></PIN><OutMsgCnt>5</OutMsgCnt><MsgValidity>1 Day</MsgValidity><LongMsg>1</LongMsg><Func>3</Func><Log>3</Log><SIMPH>SM</SIMPH></Settings>"
  write "$install/SettingsFS/FSPortCOM$n.xml" "<FieldStr><FS>${signal[$n]}</FS></FieldStr>"
  mkdir -p "$install/data/Msgs/PortCOM$n"/{IN,OUT} "$install/data/gLogs/PortCOM$n"/{IN,OUT,Err,SYS}
done
write "$install/ModemInfo/MCOM1.xml" "<ModemInfo><MNAME>Simulated Modems Ltd</MNAME><MODEL>SIM-900</MODEL><REV>1.0.3</REV><IMEI>490154203237518</IMEI><NET>Demo Net</NET></ModemInfo>"

mkdir -p "$install"/{InRules,IKeySettings,Scripts}
write "$install/InRules/HELLO.xml" "<Keyword><DESC>Greets the sender</DESC><Type>Script</Type><SName>hello(Perl)</SName><ExePath></ExePath></Keyword>"
write "$install/InRules/STOCK.xml" "<Keyword><DESC>Stock level</DESC><Type>Exe</Type><SName></SName><ExePath>/usr/local/bin/stock</ExePath></Keyword>"
write "$install/IKeySettings/InvalidKeySettings.xml" "<IKey><IKSettDM></IKSettDM><IKSettSR>SR</IKSettSR><IKRes>Unknown keyword &amp;amp; sorry</IKRes></IKey>"
: > "$install/Scripts/hello.pl"
write "$install/RoutingRules.xml" "<RoutingRules><NR1>+49</NR1><PR1>COM1</PR1><NR2>+44</NR2><PR2>COM2</PR2><NR3></NR3><PR3></PR3><NR4></NR4><PR4></PR4><NR5></NR5><PR5></PR5><NR6></NR6><PR6></PR6><NR7></NR7><PR7></PR7><NR8></NR8><PR8></PR8><NR9></NR9><PR9></PR9><NR10></NR10><PR10></PR10><DCOM>COM1</DCOM></RoutingRules>"
write "$install/EventPrograms.xml" "<EventPrograms><Sent></Sent><Failed>/usr/local/bin/page-operator</Failed><Received>/usr/local/bin/sms-to-ticket</Received><Report></Report></EventPrograms>"
# The Scheduler tab over a crontab stand-in that keeps its table beside it.
mkdir -p "$install/Scripts"
write "$install/Scripts/hello.pl" 'print "hello\n";'
write "$install/Scripts/Report.vbs" ''
write "$install/crontab" '#!/bin/sh
case "$1" in -l) cat "$0.table" ;; -) cat > "$0.table" ;; esac
'
chmod +x "$install/crontab"
write "$install/crontab.table" "# tolvoSMS task name=tolvoSMS%20[hello(Perl)] kind=script app=$install/Scripts/hello.pl dir=$install/Scripts maxruntime=259200000 priority=1 parameters= flags=0 idlewait=10 maxidlewait=60 creator=tolvoSMS comment=Scheduled%20script%20run%20for%20tolvoSMS account= begin=2026-12-24 start=15:00
0 15 * * * cd '$install/Scripts' && exec 'perl' '$install/Scripts/hello.pl' # tolvoSMS task
"

export TOLVOSMS_HOME=$install TOLVOSMS_ALERTS=stderr
xvfb-run -a -s "-screen 0 1280x900x24" "$build/tests/console_tour" "$install" "$out"
# The log viewer, when built, over a few records of each log of COM2.
if [ -x "$build/tests/log_viewer_tour" ]; then
  logs=$install/data/gLogs/PortCOM2
  for i in 1 2 3; do
    t="2026-12-24 10:0$i:00"
    write "$logs/OUT/2026122410000$i.xml" "<Msg><Dest>+491510000000$i</Dest><LogTime>$t</LogTime><MsgTxt>Your order $i is on its way &amp;amp; arrives today</MsgTxt></Msg>"
    write "$logs/IN/2026122410000$i.xml" "<Msg><Dest>+491520000000$i</Dest><MsgTxt>STATUS $i</MsgTxt><MsgTime>$t</MsgTime></Msg>"
    write "$logs/SYS/2026122410000$i.xml" "<Msg><Dest></Dest><LogTime>$t</LogTime><MsgTxt>Started</MsgTxt></Msg>"
  done
  write "$logs/Err/20261224100004.xml" "<Msg><Dest>+4915100000009</Dest><MsgTxt>Reminder: meeting at 10</MsgTxt><MsgTime>093000</MsgTime></Msg>"
  # A month of the sent log as the engine archives it: a gzip-compressed tar of its records.
  old=$(mktemp -d)
  for i in 1 2; do
    write "$old/2026110910000$i.xml" "<Msg><Dest>+491510000010$i</Dest><LogTime>2026-11-09 10:0$i:00</LogTime><MsgTxt>Your November order $i has shipped</MsgTxt></Msg>"
  done
  mkdir -p "$logs/OUT/.archive"
  tar -czf "$logs/OUT/.archive/2026-11.tar.gz" -C "$old" 20261109100001.xml 20261109100002.xml
  rm -rf "$old"
  for r in InLog OutLog ErrLog SysLog; do ln -s "$build/bin/$r.rpt" "$install/$r.rpt"; done
  xvfb-run -a -s "-screen 0 1280x900x24" "$build/tests/log_viewer_tour" "$install" "$out"
fi
# The script editor, when built, with its own few scripts.
if [ -x "$build/tests/ostrel_tour" ]; then
  tools/ostrel_screenshots.sh "$build" "$out" > /dev/null
fi
echo "Pictures in $out"
