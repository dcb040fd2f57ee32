#!/usr/bin/env bash
# Tallyport's one entry point for building, testing and trying the program.
#   ./tallyport.sh demo    install what is missing, build, convert the sample export
#   ./tallyport.sh test    install what is missing, build, run every test
#   ./tallyport.sh run     build and start the desktop program
set -euo pipefail
cd "$(dirname "$0")"
ROOT=$(pwd)

# Every Debian package the build, the tests and the tools need; nothing else installs any.
PACKAGES=(
  build-essential cmake pkg-config git
  qt6-base-dev libgl-dev
  libminizip-dev zlib1g-dev libpugixml-dev libxlsxwriter-dev libfreexl-dev
  libicu-dev nlohmann-json3-dev libcurl4-openssl-dev
  libgtest-dev libgmock-dev
  xvfb xauth fonts-dejavu-core python3
)

install_packages() {
  local missing=()
  for p in "${PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}" >&2
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2
}

jobs() { nproc 2>/dev/null || echo 2; }

build() {  # build DIR [cmake options...]
  local dir=$1; shift
  cmake -S "$ROOT" -B "$dir" "$@" >/dev/null
  cmake --build "$dir" -j "$(jobs)"
}

cmd=${1:-help}
shift || true
case "$cmd" in
  test)
    install_packages
    if [ "${1:-}" = "--sanitize" ]; then
      build "$ROOT/build-sanitize" -DCMAKE_BUILD_TYPE=Debug -DTALLYPORT_SANITIZE=ON
      cd "$ROOT/build-sanitize" && ASAN_OPTIONS=detect_leaks=1 QT_QPA_PLATFORM=offscreen \
        ctest --output-on-failure -j "$(jobs)"
    else
      build "$ROOT/build"
      cd "$ROOT/build" && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j "$(jobs)"
    fi
    ;;
  demo)
    install_packages
    build "$ROOT/build" >/dev/null
    work=$(mktemp -d)
    cp "$ROOT/resources/samples/"*.xlsx "$work/"
    sample=$(ls "$work"/*.xlsx | head -n 1)
    echo "Converting a copy of the sample export: $sample"
    echo "(history log entry goes to a temporary data folder: $work/home)"
    mkdir -p "$work/home"
    HOME="$work/home" "$ROOT/build/bin/tallyport-convert" "$sample" --proceed
    echo
    echo "Journal written to: $(ls "$work"/CMDtoSageBilling_*.csv)"
    ;;
  run)
    install_packages
    build "$ROOT/build" >/dev/null
    exec "$ROOT/build/bin/tallyport"
    ;;
  *)
    sed -n '2,6p' "$0"
    exit 64
    ;;
esac
