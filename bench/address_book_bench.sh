#!/usr/bin/env bash
# Prints the time to import 100,000 address-book rows from .csv and from .xlsx (target: under
# 3 s each) and to write the address-book report of 10,000 rows as PDF (target: under 5 s).
#   bench/address_book_bench.sh [ROWS] [REPORT_ROWS] [PDF_COPY]
set -euo pipefail
cd "$(dirname "$0")/.."
./setup.sh >/dev/null
QT_QPA_PLATFORM=offscreen exec build/bench/address_book_bench "$@"
