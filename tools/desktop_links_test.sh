#!/usr/bin/env bash
# The log viewer and the script editor stand on the desktop library and the report engine
# alone: no code of the console library is linked into them, and they do not load libsodium.
#   desktop_links_test.sh <console library archive> <program>...
set -euo pipefail
archive=$1
shift

# The console library's own functions: strong code symbols (weak ones are inline code and
# template instances that any program may hold).
console_symbols=$(nm --defined-only "$archive" 2>/dev/null | awk '$2 == "T" { print $3 }' | sort -u)
[ -n "$console_symbols" ] || { echo "no symbols in $archive" >&2; exit 1; }

bad=0
for program in "$@"; do
  name=$(basename "$program")
  if ldd "$program" | grep -q 'libsodium'; then
    echo "$name loads libsodium:"
    ldd "$program" | grep libsodium
    bad=1
  fi
  linked=$(comm -12 <(nm --defined-only "$program" | awk '{ print $3 }' | sort -u) \
                    <(printf '%s\n' "$console_symbols"))
  if [ -n "$linked" ]; then
    echo "$name holds code of the console library:"
    c++filt <<<"$linked" | head -n 20
    bad=1
  fi
  [ "$bad" -ne 0 ] || echo "$name: desktop library and reports only"
done
exit "$bad"
