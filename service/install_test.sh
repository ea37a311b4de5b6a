#!/usr/bin/env bash
# An installation made by cmake --install, checked as a user meets it.
#   install_test.sh <build folder> tree      the tree, a program started through a symlink, and
#                                            the manifest as an uninstall list
#   install_test.sh <build folder> units     systemd-analyze verify accepts the installed units
#   install_test.sh <build folder> app-path  the installed message API finds the installation
#                                            through /etc/tolvoSMS/app-path (a private mount)
# The programs go to a temporary prefix; the files outside it (component "system") below a
# DESTDIR. Exit 77: the check cannot run on this machine. SCRIPT_HOST_ENV: NAME=value words
# for Perl and Node (a sanitizer build's runtime).
set -euo pipefail
build=$(cd "$1" && pwd)
mode=${2:-tree}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
prefix=$tmp/opt/tolvoSMS
stage=$tmp/root
cached() { sed -n "s/^$1:PATH=//p" "$build/CMakeCache.txt"; }
unit_dir=$(cached TOLVO_SYSTEMD_UNIT_DIR)
sysusers_dir=$(cached TOLVO_SYSUSERS_DIR)
tmpfiles_dir=$(cached TOLVO_TMPFILES_DIR)

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# Named components write their own manifests, never the install_manifest.txt of a real install.
install_both() {
    cmake --install "$build" --prefix "$prefix" --component Unspecified >/dev/null
    DESTDIR=$stage cmake --install "$build" --prefix "$prefix" --component system >/dev/null
    mv "$build/install_manifest_Unspecified.txt" "$tmp/tree.manifest"
    mv "$build/install_manifest_system.txt" "$tmp/system.manifest"
}

expect_text() {  # file, whole expected text
    [ -f "$1" ] || fail "$1 is missing"
    [ "$(cat "$1")" = "$2" ] || fail "$1 holds '$(cat "$1")', not '$2'"
}

check_tree() {
    local file
    # What the build made (a development build may leave folders out) is installed.
    for file in tolvoGSM QuiboSMS modem_sim smspdu TolvoSMS; do
        [ ! -e "$build/bin/$file" ] || [ -x "$prefix/$file" ] || fail "program $file is not installed"
    done
    for file in libtolvoMessage.so libDorvak.so perl/Kestora.pm perl/Brunvik.pm; do
        [ ! -e "$build/bin/$file" ] || [ -f "$prefix/$file" ] || fail "$file is not installed"
    done
    for file in ReadWriteTime.xml ScriptHosts.xml; do
        [ -e "$prefix/$file" ] || fail "$file is not installed"
    done
    for file in kestora brunvik; do
        if [ -e "$build/bin/node/$file/$file.node" ]; then
            [ -e "$prefix/node/$file/$file.node" ] && [ -e "$prefix/node/$file/index.js" ] ||
                fail "the Node.js module $file is not installed"
            # Its library is found beside the installation's, not the build's.
            if command -v node >/dev/null; then
                env ${SCRIPT_HOST_ENV:-} node -e "require('$prefix/node/$file')" ||
                    fail "the installed $file does not load"
            fi
        fi
    done
    expect_text "$prefix/SetPath.xml" "<SetPath><IOPath>$prefix/</IOPath></SetPath>"
    local empty
    empty=$(grep -o '<\(NR\|PR\)[0-9]*></\|<DCOM></' "$prefix/RoutingRules.xml" | wc -l)
    [ "$empty" = 21 ] || fail "RoutingRules.xml has $empty empty rule elements, not 21"
    expect_text "$stage/etc/tolvoSMS/app-path" "$prefix/TolvoSMS"
    grep -qx "ExecStart=$prefix/tolvoGSM %i" "$stage$unit_dir/tolvogsm@.service" ||
        fail "tolvogsm@.service does not start $prefix/tolvoGSM"
}

# Started through a symlink in a folder on PATH, far from the installation, QuiboSMS still
# finds SetPath.xml beside its real file and queues into the installed data folder.
check_symlinked_sender() {
    mkdir "$tmp/bin"
    ln -s "$prefix/QuiboSMS" "$tmp/bin/QuiboSMS"
    (cd / && env -u TOLVOSMS_HOME PATH="$tmp/bin:$PATH" QuiboSMS 3 +491701234567 Hello there) ||
        fail "QuiboSMS through a symlink exited $?"
    local records=("$prefix"/Msgs/PortCOM3/OUT/*_.XML)
    [ -f "${records[0]}" ] || fail "no record in $prefix/Msgs/PortCOM3/OUT"
    grep -q '<Dest>+491701234567</Dest>' "${records[0]}" || fail "record: $(cat "${records[0]}")"
}

# Installing again keeps the configuration an operator changed.
check_reinstall_keeps_configuration() {
    local changed='<RoutingRules><NR1>+49</NR1><PR1>COM1</PR1></RoutingRules>'
    printf '%s' "$changed" >"$prefix/RoutingRules.xml"
    mv "$prefix/SetPath.xml" "$prefix/setpath.xml"
    cmake --install "$build" --prefix "$prefix" --component Unspecified >/dev/null
    rm -f "$build/install_manifest_Unspecified.txt"
    expect_text "$prefix/RoutingRules.xml" "$changed"
    [ ! -e "$prefix/SetPath.xml" ] || fail "SetPath.xml installed beside setpath.xml"
    mv "$prefix/setpath.xml" "$prefix/SetPath.xml"
}

# xargs rm < install_manifest.txt removes every installed file; the gateway's own records stay.
check_manifest_uninstalls() {
    xargs -d '\n' rm -- <"$tmp/tree.manifest"
    # The manifest of a DESTDIR install names the files as they will lie on the target system.
    sed "s#^#$stage#" "$tmp/system.manifest" | xargs -d '\n' rm --
    local left
    left=$(find "$prefix" "$stage" -type f ! -path "$prefix/Msgs/*")
    [ -z "$left" ] || fail "left after uninstalling: $left"
}

check_units() {
    command -v systemd-analyze >/dev/null || {
        echo "systemd-analyze is not installed (Debian package systemd)"
        exit 77
    }
    local out
    # The man pages are not this check's business; ExecStart must name installed programs.
    out=$(cd "$stage$unit_dir" && systemd-analyze verify --man=no \
        ./tolvogsm@portCOM1.service ./tolvogsm-routing.service 2>&1) ||
        fail "systemd-analyze verify: $out"
    [ -z "$out" ] || fail "systemd-analyze verify warns: $out"
    check_service_user
}

# The sysusers.d entry makes the user tolvosms, in dialout, at home in the installation folder;
# the tmpfiles.d entry gives its group the folders the engines write. Both on a scratch root.
check_service_user() {
    local root=$tmp/sysroot
    mkdir -p "$root/etc"
    printf 'root:x:0:0:root:/root:/bin/sh\n' >"$root/etc/passwd"
    printf 'root:x:0:\ndialout:x:20:\n' >"$root/etc/group"
    systemd-sysusers --root="$root" "$stage$sysusers_dir/tolvosms.conf" >/dev/null 2>&1 ||
        fail "systemd-sysusers refused tolvosms.conf"
    grep -q "^tolvosms:x:[0-9]*:[0-9]*:[^:]*:$prefix:/usr/sbin/nologin\$" "$root/etc/passwd" ||
        fail "no user tolvosms: $(cat "$root/etc/passwd")"
    grep -q '^dialout:x:20:tolvosms$' "$root/etc/group" || fail "tolvosms is not in dialout"
    [ "$(id -u)" = 0 ] || return 0  # tmpfiles sets owners: root only
    sed "s#$prefix#/opt/tolvoSMS#" "$stage$tmpfiles_dir/tolvosms.conf" >"$tmp/tmpfiles.conf"
    systemd-tmpfiles --root="$root" --create "$tmp/tmpfiles.conf" || fail "systemd-tmpfiles refused it"
    local gid folder
    gid=$(sed -n 's/^tolvosms:x:\([0-9]*\):.*/\1/p' "$root/etc/group")
    for folder in ":2775" "/Settings:2775" "/SettingsFS:2775" "/ModemInfo:2775"; do
        local path=$root/opt/tolvoSMS${folder%%:*}
        [ "$(stat -c '%a %g' "$path")" = "${folder##*:} $gid" ] ||
            fail "$path: $(stat -c '%a %g' "$path"), not ${folder##*:} $gid"
    done
}

# The message API reads /etc/tolvoSMS/app-path when TOLVOSMS_HOME is not set: in a private mount
# namespace the staged /etc lies over the real one, which stays untouched.
check_app_path() {
    command -v unshare >/dev/null && unshare -m true 2>/dev/null || {
        echo "no private mount namespace here (unshare -m)"
        exit 77
    }
    local script='use lib "'$prefix'/perl"; use Kestora; my $m = Kestora::OutgoingMessage->new;
        $m->tolvoSMSport("COM2"); $m->DestinationMobile("+441234567890");
        $m->MessageText("through app-path"); exit($m->Send ? 0 : 3);'
    env -u TOLVOSMS_HOME unshare -m sh -c '
        mount -t overlay overlay -o "lowerdir=$1/etc:/etc" /etc || exit 77
        exec env ${SCRIPT_HOST_ENV:-} perl -e "$2"' sh "$stage" "$script" || {
        local status=$?
        [ $status = 77 ] && { echo "overlay mounts are not allowed here"; exit 77; }
        fail "Kestora Send through app-path exited $status"
    }
    ls "$prefix"/Msgs/PortCOM2/OUT/*.xml >/dev/null 2>&1 ||
        ls "$prefix"/Msgs/PortCOM2/OUT/*.XML >/dev/null 2>&1 ||
        fail "nothing queued in $prefix/Msgs/PortCOM2/OUT"
}

install_both
case "$mode" in
    tree)
        check_tree
        check_symlinked_sender
        check_reinstall_keeps_configuration
        check_manifest_uninstalls
        ;;
    units) check_units ;;
    app-path) check_app_path ;;
    *) fail "unknown mode $mode" ;;
esac
echo "ok: $mode"
