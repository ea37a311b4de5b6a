#!/usr/bin/env bash
# Builds every libFuzzer target of sms_modem (targets named *_fuzz) with clang, AddressSanitizer
# and UBSan into build-fuzz/, and runs each for SECONDS seconds. Fails when one crashes; the
# crashing input is kept under build-fuzz/fuzz/<target>/artifacts/ (replay: the target binary
# with that file as its argument) and belongs in the unit tests of the code it broke.
#   sms_modem/fuzz.sh SECONDS
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-}
if ! [[ "$seconds" =~ ^[0-9]+$ ]] || [ "$seconds" -eq 0 ]; then
  echo "usage: sms_modem/fuzz.sh SECONDS" >&2
  exit 2
fi

cc=$(command -v clang-14 || command -v clang || true)
cxx=$(command -v clang++-14 || command -v clang++ || true)
if [ -z "$cc" ] || [ -z "$cxx" ]; then
  echo "fuzz.sh: clang is not installed (run ./setup.sh)" >&2
  exit 1
fi

build=build-fuzz
cmake -S . -B "$build" -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOLVO_SANITIZE=ON -DTOLVO_FUZZ=ON -DTOLVO_WERROR="${TOLVO_WERROR:-OFF}" \
  -DCMAKE_C_FLAGS=-fsanitize=fuzzer-no-link -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link >/dev/null
# (Only the *_fuzz targets link libFuzzer, whose main() they take; see tolvo_add_fuzz_target.)

# Every target named *_fuzz, as the generator lists them.
mapfile -t targets < <(cmake --build "$build" --target help | sed -n 's/^\.\.\. \([A-Za-z0-9_]*_fuzz\)\( .*\)\{0,1\}$/\1/p' | sort -u)
if ((${#targets[@]} == 0)); then
  echo "fuzz.sh: no *_fuzz targets found" >&2
  exit 1
fi
cmake --build "$build" -j 2 --target "${targets[@]}"

failed=()
for target in "${targets[@]}"; do
  work="$build/fuzz/$target"
  mkdir -p "$work/corpus" "$work/artifacts"
  # Seeds kept beside the target's source, when it has any: <target>_seeds/.
  seeds=$(find sms_modem -type d -name "${target}_seeds" | head -n 1)
  echo "== $target: ${seconds} s"
  if ! "$build/tests/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -print_final_stats=1 -artifact_prefix="$work/artifacts/" \
      "$work/corpus" ${seeds:+"$seeds"} >"$work/log.txt" 2>&1; then
    failed+=("$target")
    tail -n 40 "$work/log.txt" >&2
    echo "fuzz.sh: $target crashed; input in $work/artifacts/" >&2
  else
    grep -E '^stat::number_of_executed_units|^#[0-9]+.*DONE' "$work/log.txt" | tail -n 2 || true
  fi
done

if ((${#failed[@]})); then
  echo "fuzz.sh: crashes in: ${failed[*]}" >&2
  exit 1
fi
echo "fuzz.sh: no crash in ${targets[*]}"
