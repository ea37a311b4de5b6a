#!/usr/bin/env bash
# The built packages on this machine, as an administrator meets them (root only):
#   install_test.sh <folder of the .deb files>
# installs them with apt-get, then, as the service user: the engine against the simulator sends
# a message that QuiboSMS (from PATH) queued; man, perl and node find the pages and modules;
# systemd-analyze accepts the installed units with their man pages; the service user can write
# no installed file and no folder on the path of one. Then the same packages again over changed
# settings (they stay), remove (configuration and records stay), and purge (no file of the
# packages is left). The machine is left as it was found: the packages, the user, the folders.
# Prints the installed size of tolvosms. Refuses to run when a tolvoSMS package is installed.
set -euo pipefail
debs=$(cd "$1" && pwd)
packages=(tolvosms tolvosms-desktop tolvosms-tools)
export DEBIAN_FRONTEND=noninteractive TOLVOSMS_ALERTS=stderr

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

[ "$(id -u)" = 0 ] || fail "install_test.sh installs packages: run it as root"
installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }
for p in "${packages[@]}"; do
    ! installed "$p" || fail "$p is installed already: this test leaves it alone"
done

tmp=$(mktemp -d)
dpkg-query -W -f='${Package}\n' | sort >"$tmp/packages.before"
had_user=$(getent passwd tolvosms >/dev/null && echo yes || echo no)
had_group=$(getent group tolvosms >/dev/null && echo yes || echo no)
had_spool=$([ -e /var/spool/tolvosms ] && echo yes || echo no)
had_home=$([ -e /var/lib/tolvosms ] && echo yes || echo no)
simulator_pid=
engine_pid=

# Our processes by pid, our packages and what apt brought with them, then what the packages made.
cleanup() {
    set +e
    [ -z "$engine_pid" ] || { kill "$engine_pid" 2>/dev/null; wait "$engine_pid" 2>/dev/null; }
    [ -z "$simulator_pid" ] || { kill "$simulator_pid" 2>/dev/null; wait "$simulator_pid" 2>/dev/null; }
    dpkg --purge "${packages[@]}" >/dev/null 2>&1
    dpkg-query -W -f='${Package} ${Status}\n' | sed -n 's/ install ok installed$//p' | sort |
        comm -13 "$tmp/packages.before" - >"$tmp/packages.new"
    [ ! -s "$tmp/packages.new" ] || xargs apt-get purge -y <"$tmp/packages.new" >/dev/null 2>&1
    [ "$had_spool" = yes ] || rm -rf /var/spool/tolvosms
    [ "$had_home" = yes ] || rm -rf /var/lib/tolvosms
    [ "$had_user" = yes ] || userdel tolvosms 2>/dev/null
    [ "$had_group" = yes ] || groupdel tolvosms 2>/dev/null
    rm -rf "$tmp"
}
trap cleanup EXIT

as_service() {  # runs a command as tolvosms (uid, gid and its groups), never through a shell
    setpriv --reuid=tolvosms --regid=tolvosms --init-groups env HOME=/var/lib/tolvosms "$@"
}

wait_for() {  # seconds, description, file to show, test command...
    local seconds=$1 what=$2 shown=$3
    shift 3
    for _ in $(seq $((seconds * 10))); do
        "$@" && return 0
        sleep 0.1
    done
    fail "$what (after ${seconds} s): $(cat "$shown" 2>/dev/null)"
}

install_packages() {
    apt-get install -y --no-install-recommends "$@" "$debs"/tolvosms_*.deb \
        "$debs"/tolvosms-desktop_*.deb "$debs"/tolvosms-tools_*.deb >"$tmp/apt.out" 2>&1 ||
        fail "apt-get install: $(cat "$tmp/apt.out")"
}

check_installed_size() {
    local kib
    kib=$(dpkg-query -W -f='${Installed-Size}' tolvosms)
    echo "installed size of tolvosms: $kib KiB ($(dpkg-query -W -f='${Installed-Size}' \
        tolvosms-desktop) KiB tolvosms-desktop, $(dpkg-query -W -f='${Installed-Size}' \
        tolvosms-tools) KiB tolvosms-tools)"
}

check_service_user_finds_things() {
    local page
    page=$(man -w tolvoGSM) || fail "man -w tolvoGSM finds no page"
    [ "$page" = /usr/share/man/man8/tolvoGSM.8.gz ] || fail "man -w tolvoGSM: $page"
    (cd / && as_service perl -MKestora -MBrunvik -e1) || fail "perl -MKestora -e1 as tolvosms"
    if command -v node >/dev/null; then
        (cd / && as_service node -e "require('kestora'); require('brunvik')") ||
            fail "node -e \"require('kestora')\" as tolvosms"
    fi
    [ "$(command -v QuiboSMS)" = /usr/bin/QuiboSMS ] || fail "QuiboSMS is not on PATH"
}

check_units() {
    local out
    out=$(systemd-analyze verify tolvogsm@portCOM1.service tolvogsm-routing.service 2>&1) ||
        fail "systemd-analyze verify: $out"
    [ -z "$out" ] || fail "systemd-analyze verify warns: $out"
    ! systemctl is-enabled tolvogsm@portCOM1.service >/dev/null 2>&1 ||
        fail "the package enabled tolvogsm@portCOM1.service"
}

# Every installed file and every folder above one: the service user (and so its group, the
# operators') may write none of them.
check_nothing_writable() {
    dpkg -L "${packages[@]}" | sort -u >"$tmp/files"
    while read -r path; do
        while [ "$path" != / ] && [ -n "$path" ]; do
            echo "$path"
            path=$(dirname "$path")
        done
    done <"$tmp/files" | sort -u >"$tmp/paths"
    local writable
    writable=$(as_service sh -c 'while read -r p; do [ -w "$p" ] && echo "$p"; done; true' \
        <"$tmp/paths")
    [ -z "$writable" ] || fail "the service user can write: $writable"
    [ -d /var/lib/tolvosms ] && as_service test -w /var/lib/tolvosms ||
        fail "the service user cannot write its installation folder /var/lib/tolvosms"
}

# The engine of COM1 (the shipped settings with the simulator's pseudo-terminal) sends what
# QuiboSMS queued; both run as the service user from PATH, the simulator too.
check_message_goes_out() {
    local sim=$tmp/sim
    mkdir "$sim"
    chown tolvosms:tolvosms "$sim"
    chmod 755 "$tmp"
    as_service sh -c 'cat >"$1"' sh /var/lib/tolvosms/SerialPorts.xml \
        <<<"<SerialPorts><COM1>$sim/COM1</COM1></SerialPorts>"
    as_service mkdir -p /var/lib/tolvosms/Settings
    as_service sh -c 'cat >"$1"' sh /var/lib/tolvosms/Settings/PortCOM1.xml <<<'<Settings><ComPort>COM1</ComPort><Status>Not Started</Status><Baud>19200</Baud><DataBits>8</DataBits><StopBits>1</StopBits><Parity>None</Parity><OwnNo>+491700000001</OwnNo><SMSC>+4917000001</SMSC><PIN></PIN><OutMsgCnt>5</OutMsgCnt><MsgValidity>Maximum</MsgValidity><LongMsg>1</LongMsg><Func>3</Func><Log>1</Log><SIMPH>SM</SIMPH></Settings>'
    # Started directly (no function, no subshell), so that $! is the simulator itself.
    setpriv --reuid=tolvosms --regid=tolvosms --init-groups modem_sim --link "$sim/COM1" \
        --log "$sim/sent.jsonl" >"$sim/sim.out" 2>&1 &
    simulator_pid=$!
    wait_for 30 "the simulator made no link" "$sim/sim.out" test -e "$sim/COM1"
    (cd / && as_service QuiboSMS 1 +491701234567 "Hello from the package") ||
        fail "QuiboSMS exited $?"
    ls /var/spool/tolvosms/Msgs/PortCOM1/OUT/*_.XML >/dev/null 2>&1 ||
        fail "QuiboSMS queued nothing in /var/spool/tolvosms/Msgs/PortCOM1/OUT"
    cd /
    setpriv --reuid=tolvosms --regid=tolvosms --init-groups tolvoGSM portCOM1 \
        >"$sim/engine.out" 2>&1 &
    engine_pid=$!
    sent() { grep -q "Hello from the package" "$sim/sent.jsonl" 2>/dev/null; }
    wait_for 240 "the engine sent nothing" "$sim/engine.out" sent
    # Stopped as the console stops it: its start flag goes.
    wait_for 60 "no start flag StartportCOM1.sch" "$sim/engine.out" \
        test -e /var/lib/tolvosms/StartportCOM1.sch
    as_service rm /var/lib/tolvosms/StartportCOM1.sch
    local status=0
    wait "$engine_pid" || status=$?
    engine_pid=
    [ "$status" = 0 ] || fail "the engine exited $status: $(cat "$sim/engine.out")"
    kill "$simulator_pid"
    wait "$simulator_pid" || true
    simulator_pid=
}

# The same packages installed again keep what the operator changed.
check_upgrade_keeps_settings() {
    local rules='<RoutingRules><NR1>+49</NR1><PR1>COM1</PR1></RoutingRules>'
    as_service sh -c 'printf "%s" "$2" >"$1"' sh /var/lib/tolvosms/RoutingRules.xml "$rules"
    cp /var/lib/tolvosms/Settings/PortCOM1.xml "$tmp/port.before"
    install_packages --reinstall
    [ "$(cat /var/lib/tolvosms/RoutingRules.xml)" = "$rules" ] ||
        fail "RoutingRules.xml after installing again: $(cat /var/lib/tolvosms/RoutingRules.xml)"
    cmp -s "$tmp/port.before" /var/lib/tolvosms/Settings/PortCOM1.xml ||
        fail "Settings/PortCOM1.xml changed by installing again"
}

check_remove_and_purge() {
    apt-get remove -y "${packages[@]}" >"$tmp/apt.out" 2>&1 || fail "apt-get remove: $(cat "$tmp/apt.out")"
    [ -f /etc/tolvoSMS/app-path ] || fail "apt-get remove took /etc/tolvoSMS/app-path"
    [ -f /var/lib/tolvosms/RoutingRules.xml ] || fail "apt-get remove took RoutingRules.xml"
    ls /var/spool/tolvosms/gLogs/PortCOM1/OUT/* >/dev/null 2>&1 ||
        fail "apt-get remove took the sent log of COM1"
    # apt forgets a removed package that came from a file and left no configuration behind.
    local known=()
    for p in "${packages[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "config-files" && known+=("$p")
    done
    [ "${known[*]}" = tolvosms ] || fail "after remove, configuration is left of: ${known[*]}"
    apt-get purge -y "${known[@]}" >"$tmp/apt.out" 2>&1 || fail "apt-get purge: $(cat "$tmp/apt.out")"
    grep -q "stay in /var/spool/tolvosms" "$tmp/apt.out" ||
        fail "purge does not say where the records stay: $(cat "$tmp/apt.out")"
    local left=""
    while read -r path; do
        [ -e "$path" ] || [ -L "$path" ] && left+=" $path"
    done <"$tmp/new_paths"
    [ -z "$left" ] || fail "left after purge:$left"
    [ ! -e /etc/tolvoSMS ] || fail "/etc/tolvoSMS is left after purge"
    [ ! -e /var/lib/tolvosms ] || fail "/var/lib/tolvosms is left after purge: $(ls -A /var/lib/tolvosms)"
    ls /var/spool/tolvosms/gLogs/PortCOM1/OUT/* >/dev/null 2>&1 || fail "purge took the records"
}

# Every path of the packages that is not on the machine before: none of them may be after purge.
list_new_paths() {
    local deb
    for deb in "$debs"/tolvosms_*.deb "$debs"/tolvosms-desktop_*.deb "$debs"/tolvosms-tools_*.deb; do
        dpkg-deb --fsys-tarfile "$deb" | tar -t
    done | sed 's:^\./:/:; s:/$::' | sort -u | while read -r path; do
        [ -n "$path" ] && [ ! -e "$path" ] && [ ! -L "$path" ] && echo "$path"
    done >"$tmp/new_paths"
    [ -s "$tmp/new_paths" ] || fail "no path of the packages is new here"
}

list_new_paths
install_packages
check_installed_size
check_service_user_finds_things
check_units
check_nothing_writable
check_message_goes_out
check_upgrade_keeps_settings
check_remove_and_purge
echo "ok: installed, used, installed again, removed and purged"
