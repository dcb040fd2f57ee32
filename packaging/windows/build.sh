#!/usr/bin/env bash
# The Windows build, made here with MinGW-w64 and tried under wine64:
#   packaging/windows/build.sh          libraries (cached), Tallyport, dist/ installer and zip
#   packaging/windows/build.sh test     libraries, Tallyport and its tests; ctest under wine64
#   packaging/windows/build.sh proof    the installer, installed under wine on Xvfb, started,
#                                       a conversion through the window; pictures to
#                                       docs/images/windows/
#   packaging/windows/build.sh bench [ARGS]
#                                       tallyport-bench and tallyport-convert only; the
#                                       benchmark under wine64 with ARGS (see its --help)
# With TALLYPORT_SIGN_CERT naming a code-signing certificate (.pfx or .p12, its password in
# TALLYPORT_SIGN_PASSWORD), the programs, the uninstaller and the installer are signed.
# tallyport.sh installs the packages first.
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
ROOT=$(cd "$HERE/../.." && pwd)
BUILD="$ROOT/build-windows"
TRIPLET=x86_64-w64-mingw32
WINE=/usr/lib/wine/wine64

PREFIX=$("$HERE/deps.sh")
# The cores, but at most 8.
JOBS=${TALLYPORT_WINDOWS_JOBS:-$(cores=$(nproc 2>/dev/null || echo 2); echo $((cores < 8 ? cores : 8)))}

# Windows forms of the folders holding the DLLs that the built programs load.
GCC_DLLS=$(dirname "$("$TRIPLET-g++-posix" -print-file-name=libstdc++-6.dll)")
DLL_DIRS=("$PREFIX/bin" "$PREFIX/qt/bin" "$GCC_DLLS" "/usr/$TRIPLET/lib")
wine_dll_path() {
  local out="" d
  for d in "${DLL_DIRS[@]}"; do out+="${out:+;}Z:${d//\//\\}"; done
  echo "$out"
}
export TALLYPORT_WINE_DLL_PATH
TALLYPORT_WINE_DLL_PATH=$(wine_dll_path)

# build_tallyport [TARGET...]: everything, or only the targets named.
build_tallyport() {
  local start=$SECONDS targets=()
  [ $# -eq 0 ] || targets=(--target "$@")
  local settings=(-G Ninja
    -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-w64-x86_64-posix.cmake"
    -DTALLYPORT_WINDOWS_DEPS="$PREFIX" -DCMAKE_PREFIX_PATH="$PREFIX;$PREFIX/qt"
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake
    -DPKG_CONFIG_ARGN=--static -DCMAKE_BUILD_TYPE=Release -DTALLYPORT_BUILD_UI=ON
    -DTALLYPORT_BUILD_TESTS=ON -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG"
    -DCMAKE_C_FLAGS_RELEASE="-O2 -DNDEBUG"
    -DCMAKE_CROSSCOMPILING_EMULATOR="$HERE/wine-run.sh")
  # Configured only when the settings or the libraries change (ninja configures again itself
  # when a CMakeLists does): configuring renews every test program's listing script, and each
  # program would then be listed again under wine although it did not change.
  # Libraries built anew may be other files (a DLL for a static library): CMake's cache, which
  # keeps the files it found, is then started afresh.
  local libraries
  libraries=$(cat "$PREFIX"/.stamps/* 2>/dev/null)
  if [ "$(cat "$BUILD/configured-libraries" 2>/dev/null)" != "$libraries" ]; then
    rm -f "$BUILD/CMakeCache.txt" "$BUILD/configured-with"
  fi
  if [ ! -f "$BUILD/build.ninja" ] || [ "$(cat "$BUILD/configured-with" 2>/dev/null)" != "${settings[*]}" ]; then
    cmake -S "$ROOT" -B "$BUILD" "${settings[@]}" >/dev/null
    printf '%s' "${settings[*]}" >"$BUILD/configured-with"
    printf '%s' "$libraries" >"$BUILD/configured-libraries"
  fi
  cmake --build "$BUILD" -j "$JOBS" "${targets[@]}"
  echo "== Tallyport for Windows built in $((SECONDS - start)) s" >&2
}

version() {
  sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$BUILD/CMakeCache.txt"
}

# A fresh wine prefix in a temporary folder, with a wineserver that stays up between the
# many short test programs (each would otherwise start its own, at seconds a time).
start_wine() {
  WINE_HOME=$(mktemp -d "${TMPDIR:-/tmp}/tallyport-wine.XXXXXX")
  export WINEPREFIX="$WINE_HOME/prefix" WINEARCH=win64 WINEDEBUG=-all
  export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
  trap stop_wine EXIT
  # The server refuses a prefix folder that is not there yet: without it, each server would end
  # 3 s after its last program, and the next test program waits for a new one, or fails.
  mkdir -p "$WINEPREFIX"
  /usr/lib/wine/wineserver -p
  # Not --init: wine sets up a new prefix by itself before the first program, and a second
  # initialisation starts a second service manager, which never starts the RPC service. Each
  # window program that finds no desktop process (it ends a few seconds after the last one)
  # starts one, and that one waits 10 s for the RPC service, at times more than once.
  "$WINE" wineboot -u >/dev/null 2>&1 || true
  # One desktop process for the whole run. Otherwise the first window program to need one
  # starts it, the desktop process inherits that program's output pipe and keeps it open until
  # no wine program has run for a second, and ctest counts all that time (often 40 s or more,
  # with one of its slots held) against that one test. A console program waiting on a pipe
  # that never speaks keeps the desktop in use; the desktop process is wineboot's if that one
  # is still there, else the one started here, both writing nowhere.
  mkfifo "$WINE_HOME/hold"
  exec {WINE_HOLD}<>"$WINE_HOME/hold"
  "$WINE" cmd /c pause <&"$WINE_HOLD" >/dev/null 2>&1 &
  "$WINE" explorer /desktop </dev/null >/dev/null 2>&1 &
}
stop_wine() {
  /usr/lib/wine/wineserver -k 2>/dev/null || true
  /usr/lib/wine/wineserver -w 2>/dev/null || true
  rm -rf "$WINE_HOME"
}

# The DLLs a program or DLL imports, by name.
imports_of() { "$TRIPLET-objdump" -p "$1" | sed -n 's/^\s*DLL Name: //p'; }

# DLLs that every Windows has; anything else a program imports must ship beside it.
is_system_dll() {
  local name
  name=$(echo "$1" | tr '[:upper:]' '[:lower:]')
  case "$name" in
    api-ms-win-*|kernel32.dll|user32.dll|gdi32.dll|advapi32.dll|shell32.dll|ole32.dll|\
    oleaut32.dll|comdlg32.dll|comctl32.dll|ws2_32.dll|crypt32.dll|bcrypt.dll|secur32.dll|\
    winmm.dll|imm32.dll|dwmapi.dll|uxtheme.dll|version.dll|shlwapi.dll|msvcrt.dll|\
    netapi32.dll|userenv.dll|wtsapi32.dll|setupapi.dll|dwrite.dll|d3d9.dll|d3d11.dll|\
    dxgi.dll|authz.dll|mpr.dll|normaliz.dll|iphlpapi.dll|winspool.drv|rpcrt4.dll|ntdll.dll|\
    shcore.dll|ucrtbase.dll|wldap32.dll|dnsapi.dll|cfgmgr32.dll) return 0 ;;
  esac
  return 1
}

# Copies into STAGE every DLL that the files there import, found in DLL_DIRS, until nothing
# is missing; an import found nowhere and not part of Windows stops the build.
add_dlls() {
  local stage=$1 changed=1 file dll dir found
  while [ $changed -eq 1 ]; do
    changed=0
    while IFS= read -r file; do
      while IFS= read -r dll; do
        [ -f "$stage/$dll" ] && continue
        is_system_dll "$dll" && continue
        found=""
        for dir in "${DLL_DIRS[@]}"; do
          if [ -f "$dir/$dll" ]; then found="$dir/$dll"; break; fi
        done
        if [ -z "$found" ]; then
          echo "$(basename "$file") needs $dll, which is neither built nor part of Windows" >&2
          return 1
        fi
        cp "$found" "$stage/"
        changed=1
      done < <(imports_of "$file")
    done < <(find "$stage" -name '*.exe' -o -name '*.dll')
  done
}

# The program's files as installed: programs, DLLs, the Qt plugins it loads, resources/.
stage_files() {
  local stage=$1 qt="$PREFIX/qt"
  rm -rf "$stage"; mkdir -p "$stage/platforms" "$stage/styles" "$stage/imageformats"
  cp "$BUILD/bin/tallyport.exe" "$BUILD/bin/tallyport-convert.exe" "$stage/"
  cp "$qt/plugins/platforms/qwindows.dll" "$stage/platforms/"
  cp "$qt/plugins/styles/qwindowsvistastyle.dll" "$stage/styles/"
  cp "$qt/plugins/imageformats/qico.dll" "$stage/imageformats/"
  cp -r "$ROOT/resources" "$stage/resources"
  rm -rf "$stage/resources/samples"
  mkdir -p "$stage/resources/samples"
  cp "$ROOT/resources/samples/"*.xlsx "$stage/resources/samples/" 2>/dev/null || true
  add_dlls "$stage"
  find "$stage" -name '*.exe' -o -name '*.dll' | xargs "$TRIPLET-strip" --strip-unneeded
}

# NSIS lines that remove exactly the staged files and then their folders, deepest first.
uninstall_list() {
  local stage=$1 rel
  (cd "$stage" && find . -type f | sort) | while IFS= read -r rel; do
    rel=${rel#./}; echo "  Delete \"\$INSTDIR\\${rel//\//\\}\""
  done
  (cd "$stage" && find . -mindepth 1 -type d | sort -r) | while IFS= read -r rel; do
    rel=${rel#./}; echo "  RMDir \"\$INSTDIR\\${rel//\//\\}\""
  done
}

# The Finish page's picture (164 x 314, the size the page shows): the product's logo on white,
# the customer's below, as the About dialog has them.
finish_art() {
  local out=$1
  convert -size 164x314 xc:white \
    \( "$ROOT/resources/new_logo.png" -resize 156x \) -gravity north -geometry +0+36 -composite \
    \( "$ROOT/resources/norrow_logo.png" -resize 120x \) -gravity south -geometry +0+28 -composite \
    -type TrueColor BMP3:"$out"
}

# The programs and the DLLs of STAGE that were built here (Tallyport, Qt and its plugins, ICU):
# the ones to sign. The compiler's runtime DLLs come signed or not from their own packagers.
built_here() {
  local stage=$1 file
  echo "$stage/tallyport.exe"
  echo "$stage/tallyport-convert.exe"
  while IFS= read -r file; do
    [ -n "$(find "$PREFIX" -name "$(basename "$file")" -print -quit)" ] && echo "$file"
  done < <(find "$stage" -name '*.dll' | sort)
}

# Stops the build when a file that was to be signed carries no signature.
check_signed() {
  local file sig
  sig=$(mktemp -u)
  for file in "$@"; do
    if ! osslsigncode extract-signature -in "$file" -out "$sig" >/dev/null 2>&1; then
      rm -f "$sig"
      echo "$(basename "$file") is not signed" >&2
      return 1
    fi
    rm -f "$sig"
  done
  echo "== signed: $(for file in "$@"; do basename "$file"; done | tr '\n' ' ')" >&2
}

package() {
  local ver stage dist="$ROOT/dist" sign=() ours=()
  ver=$(version)
  stage="$BUILD/stage/Tallyport"
  stage_files "$stage"
  if [ -n "${TALLYPORT_SIGN_CERT:-}" ]; then
    echo "== signing with $TALLYPORT_SIGN_CERT" >&2
    mapfile -t ours < <(built_here "$stage")
    "$HERE/sign.sh" "${ours[@]}"
    check_signed "${ours[@]}"
    sign=(-DSIGN="$HERE/sign.sh")
  fi
  mkdir -p "$dist"
  uninstall_list "$stage" > "$BUILD/stage/uninstall-files.nsh"
  finish_art "$BUILD/stage/finish.bmp"
  # What the Installed apps list shows as the size, in KiB: the files plus the uninstaller.
  local size_kb
  size_kb=$(( $(du -sk "$stage" | cut -f1) + 100 ))
  makensis -V2 -INPUTCHARSET UTF8 -DVERSION="$ver" -DSTAGE="$stage" \
    -DFILES="$BUILD/stage/uninstall-files.nsh" -DSETTINGS="$BUILD/installer-settings.nsh" \
    -DSIZE_KB="$size_kb" -DART="$BUILD/stage/finish.bmp" "${sign[@]}" \
    -DOUTFILE="$dist/Tallyport-$ver-Setup.exe" "$HERE/installer.nsi"
  if [ ${#sign[@]} -ne 0 ]; then
    "$HERE/sign.sh" "$dist/Tallyport-$ver-Setup.exe"
    check_signed "$dist/Tallyport-$ver-Setup.exe"
  fi
  rm -f "$dist/Tallyport-$ver-portable.zip"
  (cd "$BUILD/stage" && zip -qr "$dist/Tallyport-$ver-portable.zip" Tallyport)
  echo "== $dist/Tallyport-$ver-Setup.exe and $dist/Tallyport-$ver-portable.zip;" \
    "installed: $((size_kb / 1024)) MiB" >&2
}

# Each test program lists its tests under wine once per build. ctest would list the programs
# built anew one after another before the first test; here they are listed side by side.
list_tests() {
  local start=$SECONDS
  find "$BUILD/tests" -maxdepth 1 -name '*\[1\]_include.cmake' -print0 |
    xargs -0 -r -P "$JOBS" -I{} cmake -DINCLUDE_FILE={} -P "$HERE/list-tests.cmake"
  echo "== test programs listed in $((SECONDS - start)) s" >&2
}

run_tests() {
  start_wine
  list_tests
  local start=$SECONDS status=0
  # Under wine a widget test now and then waits for an event that never comes (seen only with
  # many tests at once): it is stopped after two minutes and tried again, up to three times.
  (cd "$BUILD" && ctest --output-on-failure --timeout 120 --repeat until-pass:3 -j "$JOBS" "$@") || status=$?
  echo "== Windows tests ran in $((SECONDS - start)) s under wine64" >&2
  return $status
}

# The benchmark under wine, on the exports the Linux benchmark caches (the same files, so that
# the two platforms' numbers stand side by side); its scratch folder in /tmp too.
run_bench() {
  start_wine
  export WINEPATH="$TALLYPORT_WINE_DLL_PATH" TMP='Z:\tmp' TEMP='Z:\tmp'
  local status=0
  "$WINE" "$BUILD/bin/tallyport-bench.exe" --cache 'Z:\tmp\tallyport-bench-cache' "$@" || status=$?
  return $status
}

cmd=${1:-build}
shift || true
case "$cmd" in
  build) build_tallyport; package ;;
  test) build_tallyport; run_tests "$@" ;;
  bench) build_tallyport tallyport-bench tallyport-convert; run_bench "$@" ;;
  proof) build_tallyport; package; "$HERE/proof.sh" "$ROOT/dist/Tallyport-$(version)-Setup.exe" ;;
  *) sed -n '2,11p' "$0"; exit 64 ;;
esac
