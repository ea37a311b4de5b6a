#!/usr/bin/env bash
# The command line of every program, as a table: -h is --help and -V is --version (standard
# output, exit status 0); a first argument starting with "-" that is no option of the program is
# refused with its usage on standard error and exit status 2; a program that needs arguments and
# gets none says so; a desktop program without a desktop session says so in one line and exits
# 1. No row reads or writes a file of the (empty) installation folder, which is
# also the current folder.
#   tools/program_command_line_test.sh VERSION PROGRAM...
set -uo pipefail
version=${1:?the project version}
shift
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
home=$work/home
mkdir "$home"
declare -A path
for program in "$@"; do
  path[$(basename "$program")]=$(realpath "$program")
done
failed=0
rows=0
session=()  # env arguments of the rows that follow: none, or the desktop session taken away

fail() {
  echo "FAIL: $*"
  failed=1
}

# expect NAME STATUS OUT ERR [ARG...]: OUT is the start of standard output ("": nothing at all);
# ERR holds parts of standard error separated by "|", each of which must be there ("": nothing
# at all). Rows of programs that were not built are skipped.
expect() {
  local name=$1 want=$2 wantOut=$3 wantErr=$4
  shift 4
  [ -n "${path[$name]:-}" ] || return 0
  rows=$((rows + 1))
  (cd "$home" && env "${session[@]}" TOLVOSMS_HOME="$home" TOLVOSMS_ALERTS=stderr "${path[$name]}" "$@" \
    > "$work/out" 2> "$work/err" < /dev/null)
  local status=$?
  local out err shown="$name $*"
  out=$(cat "$work/out")
  err=$(cat "$work/err")
  [ "$status" = "$want" ] || fail "$shown: exit status $status, not $want (stderr: $err)"
  if [ -z "$wantOut" ]; then
    [ -z "$out" ] || fail "$shown: standard output \"$out\""
  elif [ "${out#"$wantOut"}" = "$out" ]; then
    fail "$shown: standard output starts \"${out%%$'\n'*}\", not \"$wantOut\""
  fi
  if [ -z "$wantErr" ]; then
    [ -z "$err" ] || fail "$shown: standard error \"$err\""
  else
    local part
    IFS='|' read -r -a parts <<< "$wantErr"
    for part in "${parts[@]}"; do
      case $err in
        *"$part"*) ;;
        *) fail "$shown: standard error \"$err\" lacks \"$part\"" ;;
      esac
    done
  fi
  if [ -n "$(ls -A "$home")" ]; then
    fail "$shown: left files: $(ls -A "$home")"
    rm -rf "$home" && mkdir "$home"
  fi
}

for name in "${!path[@]}"; do
  case $name in
    TolvoSMS | TolvoSMSLog | Ostrel) shown_version="$name $version" ;;
    *) shown_version="$name (tolvoSMS) $version" ;;
  esac
  expect "$name" 0 "usage: $name" "" --help
  help=$(cat "$work/out")
  expect "$name" 0 "usage: $name" "" -h
  [ "$(cat "$work/out")" = "$help" ] || fail "$name -h: not the text of --help"
  expect "$name" 0 "$shown_version" "" --version
  version_text=$(cat "$work/out")
  [ "$version_text" = "$shown_version" ] || fail "$name --version: \"$version_text\""
  expect "$name" 0 "$shown_version" "" -V
  [ "$(cat "$work/out")" = "$version_text" ] || fail "$name -V: not the text of --version"
  # Misspelt and foreign options, also before what would be real arguments.
  expect "$name" 2 "" "$name: unknown option \"--verison\"|usage: $name" --verison
  expect "$name" 2 "" "$name: unknown option \"--status|usage: $name" --status=json
  expect "$name" 2 "" "$name: unknown option \"-x\"|usage: $name" -x 3 +1 Hi
done

# What each program does with no argument, or with arguments it cannot take.
expect tolvoGSM 2 "" "tolvoGSM: no port argument|usage: tolvoGSM"
expect tolvoGSM 2 "" "tolvoGSM: no port argument|usage: tolvoGSM" "" " "
expect tolvoGSM 2 "" "tolvoGSM: unknown option \"--verison\"|usage: tolvoGSM" " --verison"
expect tolvoGSM 0 "usage: tolvoGSM" "" --help portCOM1
expect QuiboSMS 2 "" "QuiboSMS: ERROR: Command line parameter(s) expected!"
expect QuiboSMS 2 "" "QuiboSMS: ERROR: Insufficient command line parameter(s)!" 3
expect QuiboSMS 2 "" "QuiboSMS: ERROR: Invalid command line parameter(s)!" -3 +1 Hi
expect QuiboSMS 0 "usage: QuiboSMS" "" -h 3 +1 Hi
for name in TolvoSMS TolvoSMSLog Ostrel; do
  expect "$name" 2 "" "$name: no arguments but --help or --version|usage: $name" extra
done
expect tolvoSMSAlert 2 "" "tolvoSMSAlert: needs a TITLE and a TEXT|usage: tolvoSMSAlert"
expect tolvoSMSAlert 2 "" "tolvoSMSAlert: needs a TITLE and a TEXT|usage: tolvoSMSAlert" Title
expect modem_sim 2 "" "modem_sim: at least one --link PATH is needed|usage: modem_sim"
# Without a desktop session (Qt would abort): one line, status 1; --help still answers.
session=(-u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM)
for name in TolvoSMS TolvoSMSLog Ostrel tolvoSMSAlert; do
  arguments=()
  [ "$name" = tolvoSMSAlert ] && arguments=(Title Text)
  expect "$name" 1 "" "$name: no desktop session (neither DISPLAY nor WAYLAND_DISPLAY is set)" \
    "${arguments[@]}"
  [ -z "${path[$name]:-}" ] || [ "$(wc -l < "$work/err")" = 1 ] ||
    fail "$name without a desktop session: $(wc -l < "$work/err") lines on standard error"
  expect "$name" 0 "usage: $name" "" --help
done
session=()
expect smspdu 2 "" "smspdu: no command given|usage: smspdu"
expect tolvoPGBridge 1 "" "tolvoPGBridge: cannot read $home/PGBridge.xml"
expect tolvoPGBridge 2 "" "tolvoPGBridge: --release needs one machine name|usage: tolvoPGBridge" --release
expect tolvoPGBridge 2 "" "tolvoPGBridge: --release needs one machine name|usage: tolvoPGBridge" \
  --release "a'b"
expect tolvoPGBridge 2 "" "tolvoPGBridge: --schema takes no argument|usage: tolvoPGBridge" --schema x

[ "$failed" = 0 ] && echo "$rows command lines of $# programs answered as they should"
exit "$failed"
