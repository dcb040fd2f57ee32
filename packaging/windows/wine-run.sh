#!/usr/bin/env bash
# Runs a Windows program under wine64: ctest's emulator for the Windows build.
# Wine passes no QT_* variable on to the program but maps WINEQT_* to QT_*, so the test
# environment's Qt variables are handed over under that name. TALLYPORT_WINE_DLL_PATH names
# the folders (Windows form, ';' between) where the program's DLLs are found.
set -euo pipefail
while IFS='=' read -r name value; do
  case "$name" in
    QT_*) export "WINE$name=$value" ;;
  esac
done < <(env | grep '^QT_' || true)
# Offscreen under wine reads its fonts from the folder itself.
export WINEQT_QPA_FONTDIR=${WINEQT_QPA_FONTDIR:-C:/windows/Fonts}
export WINEPATH="${TALLYPORT_WINE_DLL_PATH:-}${WINEPATH:+;$WINEPATH}"
export WINEDEBUG=${WINEDEBUG:--all}
exec /usr/lib/wine/wine64 "$@"
