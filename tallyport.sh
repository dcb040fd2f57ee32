#!/usr/bin/env bash
# Tallyport's one entry point for building, testing and trying the program.
#   ./tallyport.sh demo    install what is missing, build, convert the sample export
#   ./tallyport.sh test    install what is missing, build, run every test
#   ./tallyport.sh run     build and start the desktop program
#   ./tallyport.sh screenshots every picture of the user guide -> docs/images/*.png (no display needed)
#   ./tallyport.sh screenshots --screen 1366x768 --scale 150 [NAME...]  whole screen, checked -> docs/images/scaling/
#   ./tallyport.sh screenshots --screen 1366x768 --maximised [NAME...]  the main window maximised, likewise
#   ./tallyport.sh test --sanitize   the same tests built with AddressSanitizer and UBSan
#   ./tallyport.sh test --tsan       the same tests built with ThreadSanitizer (build-tsan/)
#   ./tallyport.sh fuzz [SECONDS]    run every fuzz target for SECONDS (default 60)
#   ./tallyport.sh bench             release build, prints the speed and memory table
#   ./tallyport.sh lint              clang-format check and clang-tidy over every source
#   ./tallyport.sh windows           cross-build for Windows: dist/Tallyport-<version>-Setup.exe and zip
#   ./tallyport.sh windows test      the Windows build's tests under wine64
#   ./tallyport.sh windows proof     install under wine on Xvfb, convert the sample: docs/images/windows/
#   ./tallyport.sh windows bench [ARGS]  the benchmark built for Windows, run under wine64
set -euo pipefail
cd "$(dirname "$0")"
ROOT=$(pwd)

# Every Debian package the build, the tests and the tools need; nothing else installs any.
PACKAGES=(
  build-essential cmake pkg-config git
  qt6-base-dev libgl-dev
  libminizip-dev zlib1g-dev libisal-dev libpugixml-dev libxlsxwriter-dev
  libicu-dev nlohmann-json3-dev libcurl4-openssl-dev libsqlite3-dev
  libgtest-dev libgmock-dev
  clang libclang-rt-14-dev clang-format clang-tidy
  fonts-dejavu-core fonts-noto-color-emoji python3
)

# What the Windows build needs besides: the MinGW-w64 cross compiler, wine to run its programs,
# NSIS for the installer, and the host tools that Debian's source packages build with.
WINDOWS_PACKAGES=(
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
  mingw-w64-tools libz-mingw-w64-dev
  wine64 nsis xvfb xauth x11-apps xdotool imagemagick
  dpkg-dev ninja-build perl tcl zip unzip qt6-base-dev-tools nasm icoutils osslsigncode
)

# The Windows libraries are built from Debian's source packages: their deb-src lines live in a
# file of their own, beside the system's apt sources.
enable_source_packages() {
  local list=/etc/apt/sources.list.d/tallyport-deb-src.sources sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  if [ ! -f "$list" ]; then
    printf '%s\n' "Types: deb-src" "URIs: http://deb.debian.org/debian" \
      "Suites: bookworm bookworm-updates" "Components: main" \
      "Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg" | $sudo tee "$list" >/dev/null
  fi
  apt-cache showsrc qt6-base 2>/dev/null | grep -q '^Version:' || $sudo apt-get update -qq
}

install_packages() {  # [PACKAGE...]: the given ones, or the PACKAGES list
  local missing=() wanted=("$@")
  [ ${#wanted[@]} -eq 0 ] && wanted=("${PACKAGES[@]}")
  for p in "${wanted[@]}"; do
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
    if [ "${1:-}" = "--tsan" ]; then
      # ThreadSanitizer over every test; Qt's and curl's libraries are not built for it, so what
      # it reports inside them alone is left out (tests/tsan.supp).
      build "$ROOT/build-tsan" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTALLYPORT_TSAN=ON
      cd "$ROOT/build-tsan" && QT_QPA_PLATFORM=offscreen \
        TSAN_OPTIONS="suppressions=$ROOT/tests/tsan.supp:halt_on_error=1:second_deadlock_stack=1" \
        ctest --output-on-failure -j "$(jobs)"
    elif [ "${1:-}" = "--sanitize" ]; then
      build "$ROOT/build-sanitize" -DCMAKE_BUILD_TYPE=Debug -DTALLYPORT_SANITIZE=ON
      cd "$ROOT/build-sanitize" && ASAN_OPTIONS=detect_leaks=1 QT_QPA_PLATFORM=offscreen \
        LSAN_OPTIONS="suppressions=$ROOT/tests/lsan.supp:print_suppressions=0" \
        UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j "$(jobs)"
    else
      # CI sets TALLYPORT_WERROR=ON: a warning in our own code fails the build there.
      build "$ROOT/build" -DTALLYPORT_WERROR="${TALLYPORT_WERROR:-OFF}"
      cd "$ROOT/build" && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j "$(jobs)"
    fi
    ;;
  lint)
    install_packages
    # The build gives clang-tidy its compile database and the generated Qt sources it names.
    build "$ROOT/build" >/dev/null
    mapfile -t sources < <(git ls-files '*.cpp' '*.h' | grep -E '^(engine|data|ui|cli|tools|bench|tests|fuzz)/')
    echo "== clang-format" >&2
    clang-format --dry-run --Werror "${sources[@]}"
    echo "== clang-tidy" >&2
    run-clang-tidy -p "$ROOT/build" -j "$(jobs)" -quiet "^$ROOT/(engine|data|ui|cli|tools|bench|tests)/" \
      2>&1 | sed 's/\x1b\[[0-9;]*m//g' | { grep -vE '^[0-9]+ warnings?( and [0-9]+ errors?)? generated\.$|^Suppressed [0-9]+ warnings|^Use -(header-filter|system-headers)|^clang-tidy(-[0-9]+)? ' || true; }
    echo "lint clean" >&2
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
  fuzz)
    install_packages
    seconds=${1:-60}
    CC=clang CXX=clang++ build "$ROOT/build-fuzz" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTALLYPORT_FUZZ=ON
    for target in "$ROOT"/build-fuzz/bin/fuzz_*; do
      name=$(basename "$target")
      seeds="$ROOT/fuzz/corpus/${name#fuzz_}"
      work="$ROOT/build-fuzz/corpus/$name"
      mkdir -p "$work"
      [ -d "$seeds" ] && cp -n "$seeds"/* "$work"/ 2>/dev/null || true
      dict=()
      [ -f "$ROOT/fuzz/${name}.dict" ] && dict=(-dict="$ROOT/fuzz/${name}.dict")
      echo "== $name for ${seconds}s" >&2
      (cd "$ROOT/build-fuzz" && "$target" "$work" "${dict[@]}" -max_total_time="$seconds" \
         -timeout=10 -rss_limit_mb=4096 -print_final_stats=1 2>&1 | \
         grep -E "^(Done|stat::number_of_executed_units|==[0-9]+==ERROR|SUMMARY|artifact_prefix|Test unit written)") || true
    done
    ;;
  bench)
    install_packages
    build "$ROOT/build-release" -DCMAKE_BUILD_TYPE=Release -DTALLYPORT_BUILD_UI=OFF -DTALLYPORT_BUILD_TESTS=OFF >/dev/null
    "$ROOT/build-release/bin/tallyport-bench" "$@"
    ;;
  windows)
    install_packages
    install_packages "${WINDOWS_PACKAGES[@]}"
    enable_source_packages
    exec "$ROOT/packaging/windows/build.sh" "$@"
    ;;
  run)
    install_packages
    build "$ROOT/build" >/dev/null
    exec "$ROOT/build/bin/tallyport"
    ;;
  screenshots|screenshot)
    install_packages
    build "$ROOT/build" >/dev/null
    # Offscreen, with a scratch data folder of its own: the real data folder is never touched.
    # Whole-screen pictures at a scaling go beside the guide's, in docs/images/scaling/.
    pictures="$ROOT/docs/images"
    case " $* " in *" --screen "*|*" --scale "*|*" --maximised "*) pictures="$ROOT/docs/images/scaling" ;; esac
    QT_QPA_PLATFORM=offscreen "$ROOT/build/bin/tallyport-screenshot" \
      "$ROOT/resources/samples/CMD_Billing_Export_Sample.xlsx" "$pictures" "$@"
    ;;
  *)
    sed -n '2,15p' "$0"
    exit 64
    ;;
esac
