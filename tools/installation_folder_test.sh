#!/usr/bin/env bash
# build/bin is the installation folder of a build: every program in it is one that
# `cmake --install` installs, and none is a test, a benchmark or a tour.
#   installation_folder_test.sh <build folder>
set -euo pipefail
build=$(cd "$1" && pwd)
bin="$build/bin"
[ -d "$bin" ] || { echo "no $bin" >&2; exit 1; }

# The files the install rules copy out of bin/, as cmake wrote them into its install scripts.
installed=$(find "$build" -name cmake_install.cmake -exec grep -ho "\"$bin/[^\"]*\"" {} + |
              tr -d '"' | sed "s|^$bin/||" | sort -u)

bad=0
while IFS= read -r -d '' file; do
  name=${file#"$bin/"}
  case "$name" in *.so | *.so.*) continue ;; esac
  # Only ELF programs: scripts, pages and settings are the installation folder's files.
  [ "$(head -c 4 "$file" | od -An -c | tr -d ' ')" = '177ELF' ] || continue
  case "${name##*/}" in
    *_test | *_tests | *_bench | *_fuzz | *_tour)
      echo "$name: a test or bench program in the installation folder (mark it with" \
           "tolvo_test_program or tolvo_bench_program, cmake/test_programs.cmake)"
      bad=1
      continue
      ;;
  esac
  if ! grep -qxF "$name" <<<"$installed"; then
    echo "$name: in the installation folder but never installed (mark it with" \
         "tolvo_test_program or tolvo_bench_program, cmake/test_programs.cmake)"
    bad=1
  fi
done < <(find "$bin" -type f -perm -u+x -print0)
exit "$bad"
