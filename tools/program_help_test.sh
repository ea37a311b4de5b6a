#!/usr/bin/env bash
# Every program answers --help with its usage and --version with its version, on standard
# output with exit status 0, and writes nothing else and nothing into its folder.
#   tools/program_help_test.sh VERSION PROGRAM...
set -uo pipefail
version=${1:?the project version}
shift
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
for program in "$@"; do
  name=$(basename "$program")
  # An empty installation: a program that read or wrote files would show it here.
  for option in --help --version; do
    TOLVOSMS_HOME=$work TOLVOSMS_ALERTS=stderr "$program" "$option" > "$work/.out" 2> "$work/.err" < /dev/null
    status=$?
    first=$(head -n 1 "$work/.out")
    case $option in
      --help) expected="usage: $name" ;;
      --version) expected="$name (tolvoSMS) $version" ;;
    esac
    if [ "$status" != 0 ] || [ "${first#"$expected"}" = "$first" ] || [ -s "$work/.err" ]; then
      echo "FAIL: $name $option: status $status, first line \"$first\", stderr: $(cat "$work/.err")"
      failed=1
    fi
  done
  if [ -n "$(ls -A "$work" | grep -v '^\.out$\|^\.err$')" ]; then
    echo "FAIL: $name left files: $(ls -A "$work")"
    failed=1
  fi
done
[ "$failed" = 0 ] && echo "$# programs answer --help and --version"
exit "$failed"
