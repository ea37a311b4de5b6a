#!/usr/bin/env bash
# Installs what the project needs (Debian packages), then configures and builds.
#   ./setup.sh              build into build/
#   ./setup.sh --sanitize   build into build-asan/ with AddressSanitizer and UBSan
#   ./setup.sh --release    build into build-release/ as a packager would (-O3)
# TOLVO_WERROR=ON makes every compiler warning an error (CI and development builds set it).
set -euo pipefail
cd "$(dirname "$0")"

packages=(
  build-essential cmake pkg-config git
  libpugixml-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  clang-format
  python3
  gammu
  python3-gammu clang libclang-rt-14-dev
  perl libffi-platypus-perl nodejs
  qt6-base-dev libsodium-dev xvfb xauth fonts-dejavu-core
  libqt6sql6-sqlite libsqlite3-dev libfreexl-dev zlib1g-dev poppler-utils python3-xlwt
  libsystemd-dev systemd
  # The database bridge: libpq to build it, the server for its tests (run by the tests
  # themselves with initdb and pg_ctl, never as a service).
  libpq-dev postgresql
  libqt6svg6 desktop-file-utils
  # The accessibility tests read the windows over AT-SPI, as a screen reader does.
  at-spi2-core dbus-daemon gir1.2-atspi-2.0 python3-gi
  # The HTTP API server: its HTTP library (with OpenSSL for TLS) and curl for its tests and guide.
  libcpp-httplib-dev libssl-dev libjsoncpp-dev curl
  scdoc man-db perl-doc
  # What the programs need at run time: the console's Scheduler tab keeps its tasks in the
  # user's crontab, which cron runs.
  cron
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
fi

build_dir=build
cmake_args=(-DTOLVO_WERROR="${TOLVO_WERROR:-OFF}")
case "${1:-}" in
  --sanitize)
    build_dir=build-asan
    cmake_args+=(-DTOLVO_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug)
    ;;
  --release)
    build_dir=build-release
    cmake_args+=(-DCMAKE_BUILD_TYPE=Release)
    ;;
esac
cmake -S . -B "$build_dir" "${cmake_args[@]}" >/dev/null
cmake --build "$build_dir" -j "$(nproc)"
