#!/usr/bin/env bash
# An installation made by cmake --install, checked as a user meets it.
#   install_test.sh <build folder> tree      the standard layout below the prefix, a program
#                                            started through a symlink, and the manifest as an
#                                            uninstall list
#   install_test.sh <build folder> units     systemd-analyze verify accepts the installed units
#   install_test.sh <build folder> app-path  the installed message API finds the installation
#                                            folder through /etc/tolvoSMS/app-path (a private
#                                            mount)
# The programs go to a temporary prefix; the files outside it (component "system") below a
# DESTDIR. Exit 77: the check cannot run on this machine. SCRIPT_HOST_ENV: NAME=value words
# for Perl and Node (a sanitizer build's runtime).
set -euo pipefail
build=$(cd "$1" && pwd)
mode=${2:-tree}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
prefix=$tmp/usr
stage=$tmp/root
cached() { sed -n "s/^$1:\(PATH\|STRING\)=//p" "$build/CMakeCache.txt"; }
libdir=$prefix/$(cached CMAKE_INSTALL_LIBDIR)
perldir=$prefix/$(cached TOLVO_PERL_DIR)
nodedir=$prefix/$(cached TOLVO_NODE_DIR)
# Below a prefix other than /usr the variable files lie in its own var/.
home=$prefix/var/lib/tolvosms
data=$prefix/var/spool/tolvosms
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
    for file in tolvoGSM QuiboSMS modem_sim smspdu TolvoSMS tolvoSMSAlert; do
        [ ! -e "$build/bin/$file" ] || [ -x "$prefix/bin/$file" ] || fail "program $file is not in bin/"
    done
    for file in libtolvoMessage libDorvak; do
        [ ! -e "$build/bin/$file.so" ] || [ -f "$libdir/$file.so.0" ] || fail "$file.so.0 is not in $libdir"
    done
    for file in Kestora Brunvik; do
        [ ! -e "$build/bin/perl/$file.pm" ] || [ -f "$perldir/$file.pm" ] || fail "$file.pm is not in $perldir"
    done
    for file in help/index.htm AddressBook.rpt defaults/ScriptHosts.xml defaults/SetPath.xml; do
        [ -e "$prefix/share/tolvosms/$file" ] || fail "share/tolvosms/$file is not installed"
    done
    [ -f "$prefix/share/man/man8/tolvoGSM.8" ] || fail "tolvoGSM.8 is not in share/man/man8"
    [ ! -e "$build/bin/TolvoSMS" ] || [ -f "$prefix/share/applications/tolvoSMS.desktop" ] ||
        fail "no desktop entry in share/applications"
    for file in ReadWriteTime.xml ScriptHosts.xml; do
        [ -e "$home/$file" ] || fail "$file is not in the installation folder $home"
    done
    for file in kestora brunvik; do
        if [ -e "$build/bin/node/$file/$file.node" ]; then
            [ -e "$nodedir/$file/$file.node" ] && [ -e "$nodedir/$file/index.js" ] ||
                fail "the Node.js module $file is not in $nodedir"
            # Found through the link in lib/node, where node looks; its library two folders
            # up, in lib/, not in the build.
            [ -L "$prefix/lib/node/$file" ] || fail "no link lib/node/$file"
            if command -v node >/dev/null; then
                env ${SCRIPT_HOST_ENV:-} NODE_PATH="$prefix/lib/node" node -e "require('$file')" ||
                    fail "the installed $file does not load"
            fi
        fi
    done
    expect_text "$home/SetPath.xml" "<SetPath><IOPath>$data/</IOPath></SetPath>"
    local empty
    empty=$(grep -o '<\(NR\|PR\)[0-9]*></\|<DCOM></' "$home/RoutingRules.xml" | wc -l)
    [ "$empty" = 21 ] || fail "RoutingRules.xml has $empty empty rule elements, not 21"
    [ "$(head -n1 "$stage/etc/tolvoSMS/app-path")" = "$home/TolvoSMS" ] ||
        fail "app-path names $(head -n1 "$stage/etc/tolvoSMS/app-path"), not $home/TolvoSMS"
    grep -qx "ExecStart=$prefix/bin/tolvoGSM %i" "$stage$unit_dir/tolvogsm@.service" ||
        fail "tolvogsm@.service does not start $prefix/bin/tolvoGSM"
    grep -qx 'Documentation=man:tolvoGSM(8)' "$stage$unit_dir/tolvogsm@.service" ||
        fail "tolvogsm@.service names another man page than tolvoGSM(8)"
}

# Runs a command with the staged /etc (app-path) over the real one, in a private mount namespace;
# exit 77 where that is not allowed.
with_staged_etc() {
    command -v unshare >/dev/null && unshare -m true 2>/dev/null || {
        echo "no private mount namespace here (unshare -m)"
        exit 77
    }
    env -u TOLVOSMS_HOME unshare -m sh -c '
        mount -t overlay overlay -o "lowerdir=$1/etc:/etc" /etc || exit 77
        shift; exec "$@"' sh "$stage" "$@" || {
        local status=$?
        [ $status = 77 ] && { echo "overlay mounts are not allowed here"; exit 77; }
        return $status
    }
}

# Started through a symlink in a folder on PATH, far from the installation, QuiboSMS finds the
# installation folder that app-path names, and queues into its data folder.
check_symlinked_sender() {
    mkdir "$tmp/bin"
    ln -s "$prefix/bin/QuiboSMS" "$tmp/bin/QuiboSMS"
    (cd / && with_staged_etc env PATH="$tmp/bin:$PATH" QuiboSMS 3 +491701234567 Hello there) ||
        fail "QuiboSMS through a symlink exited $?"
    local records=("$data"/Msgs/PortCOM3/OUT/*_.XML)
    [ -f "${records[0]}" ] || fail "no record in $data/Msgs/PortCOM3/OUT"
    grep -q '<Dest>+491701234567</Dest>' "${records[0]}" || fail "record: $(cat "${records[0]}")"
}

# Installing again keeps the configuration an operator changed.
check_reinstall_keeps_configuration() {
    local changed='<RoutingRules><NR1>+49</NR1><PR1>COM1</PR1></RoutingRules>'
    printf '%s' "$changed" >"$home/RoutingRules.xml"
    mv "$home/SetPath.xml" "$home/setpath.xml"
    cmake --install "$build" --prefix "$prefix" --component Unspecified >/dev/null
    rm -f "$build/install_manifest_Unspecified.txt"
    expect_text "$home/RoutingRules.xml" "$changed"
    [ ! -e "$home/SetPath.xml" ] || fail "SetPath.xml installed beside setpath.xml"
    mv "$home/setpath.xml" "$home/SetPath.xml"
}

# xargs rm < install_manifest.txt removes every installed file; the gateway's own records stay.
check_manifest_uninstalls() {
    xargs -d '\n' rm -- <"$tmp/tree.manifest"
    # The manifest of a DESTDIR install names the files as they will lie on the target system.
    sed "s#^#$stage#" "$tmp/system.manifest" | xargs -d '\n' rm --
    local left
    left=$(find "$prefix" "$stage" -type f ! -path "$data/Msgs/*")
    [ -z "$left" ] || fail "left after uninstalling: $left"
}

check_units() {
    command -v systemd-analyze >/dev/null || {
        echo "systemd-analyze is not installed (Debian package systemd)"
        exit 77
    }
    local out
    # ExecStart must name installed programs, Documentation= an installed man page.
    local units=(./tolvogsm@portCOM1.service ./tolvogsm-routing.service ./tolvohttp.service)
    [ ! -f "$stage$unit_dir/tolvopgbridge.service" ] || units+=(./tolvopgbridge.service)
    out=$(cd "$stage$unit_dir" && MANPATH="$prefix/share/man" systemd-analyze verify \
        "${units[@]}" 2>&1) ||
        fail "systemd-analyze verify: $out"
    [ -z "$out" ] || fail "systemd-analyze verify warns: $out"
    # The HTTP server is hardened as the engines are.
    local hardening='^(User|Group|UMask|NoNewPrivileges|PrivateTmp|ProtectSystem|ReadWritePaths)='
    [ "$(grep -E "$hardening" "$stage$unit_dir/tolvohttp.service")" = \
      "$(grep -E "$hardening" "$stage$unit_dir/tolvogsm@.service")" ] ||
        fail "tolvohttp.service is not hardened as tolvogsm@.service is"
    check_service_user
}

# The sysusers.d entry makes the user tolvosms, in dialout, at home in the installation folder;
# the tmpfiles.d entry gives its group the folders the engines write, and the data folder. Both
# on a scratch root, the tmpfiles entry as for the prefix /usr.
check_service_user() {
    local root=$tmp/sysroot
    mkdir -p "$root/etc"
    printf 'root:x:0:0:root:/root:/bin/sh\n' >"$root/etc/passwd"
    printf 'root:x:0:\ndialout:x:20:\n' >"$root/etc/group"
    systemd-sysusers --root="$root" "$stage$sysusers_dir/tolvosms.conf" >/dev/null 2>&1 ||
        fail "systemd-sysusers refused tolvosms.conf"
    grep -q "^tolvosms:x:[0-9]*:[0-9]*:[^:]*:$home:/usr/sbin/nologin\$" "$root/etc/passwd" ||
        fail "no user tolvosms: $(cat "$root/etc/passwd")"
    grep -q '^dialout:x:20:tolvosms$' "$root/etc/group" || fail "tolvosms is not in dialout"
    [ "$(id -u)" = 0 ] || return 0  # tmpfiles sets owners: root only
    sed "s#$prefix##" "$stage$tmpfiles_dir/tolvosms.conf" >"$tmp/tmpfiles.conf"
    systemd-tmpfiles --root="$root" --create "$tmp/tmpfiles.conf" || fail "systemd-tmpfiles refused it"
    local gid folder
    gid=$(sed -n 's/^tolvosms:x:\([0-9]*\):.*/\1/p' "$root/etc/group")
    for folder in /var/lib/tolvosms /var/lib/tolvosms/Settings /var/lib/tolvosms/SettingsFS \
        /var/lib/tolvosms/ModemInfo /var/spool/tolvosms; do
        local path=$root$folder
        [ "$(stat -c '%a %g' "$path")" = "2775 $gid" ] ||
            fail "$path: $(stat -c '%a %g' "$path"), not 2775 $gid"
    done
}

# The message API reads /etc/tolvoSMS/app-path when TOLVOSMS_HOME is not set: in a private mount
# namespace the staged /etc lies over the real one, which stays untouched. The installed module
# finds its library on the loader's path (here LD_LIBRARY_PATH, for a prefix below /tmp).
check_app_path() {
    local script='use Kestora; my $m = Kestora::OutgoingMessage->new;
        $m->tolvoSMSport("COM2"); $m->DestinationMobile("+441234567890");
        $m->MessageText("through app-path"); exit($m->Send ? 0 : 3);'
    with_staged_etc env ${SCRIPT_HOST_ENV:-} LD_LIBRARY_PATH="$libdir" PERL5LIB="$perldir" \
        perl -e "$script" || fail "Kestora Send through app-path exited $?"
    ls "$data"/Msgs/PortCOM2/OUT/*.xml >/dev/null 2>&1 ||
        ls "$data"/Msgs/PortCOM2/OUT/*.XML >/dev/null 2>&1 ||
        fail "nothing queued in $data/Msgs/PortCOM2/OUT"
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
