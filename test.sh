#!/usr/bin/env bash
# Sets up, builds and runs every test.
#   ./test.sh              normal build (build/)
#   ./test.sh --sanitize   AddressSanitizer + UBSan build (build-asan/)
set -euo pipefail
cd "$(dirname "$0")"
./setup.sh "$@"
build_dir=build
[ "${1:-}" = "--sanitize" ] && build_dir=build-asan
export TOLVOSMS_ALERTS=stderr
ctest --test-dir "$build_dir" --output-on-failure -j "$(nproc)" --timeout 600
