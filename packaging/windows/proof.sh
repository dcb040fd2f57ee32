#!/usr/bin/env bash
# The installer tried as a user would, under wine64 on a virtual X display:
#   packaging/windows/proof.sh dist/Tallyport-<version>-Setup.exe [LINUX_CONVERT]
# installs silently into a fresh wine prefix, starts the installed tallyport.exe, picks the
# sample export through the file dialog (the path typed in), runs Transform & Save, opens
# Data Management, and saves pictures of them in docs/images/windows/. Then the installed
# tallyport-convert.exe converts the sample, and its journal is compared with the one that
# LINUX_CONVERT (default build/bin/tallyport-convert) writes, line ends taken as CR LF, and
# converts it again under a Greek folder and, in a console window pictured, under a Polish one.
# Last, the uninstaller runs while the program is open: it asks to close it, then removes every
# file it installed, and the data folder must still be there.
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
ROOT=$(cd "$HERE/../.." && pwd)
SETUP=$(realpath "$1")
LINUX_CONVERT=${2:-$ROOT/build/bin/tallyport-convert}
OUT="$ROOT/docs/images/windows"
SAMPLE="$ROOT/resources/samples/CMD_Billing_Export_Sample.xlsx"
WINE=/usr/lib/wine/wine64
WINESERVER=/usr/lib/wine/wineserver

WORK=$(mktemp -d "${TMPDIR:-/tmp}/tallyport-proof.XXXXXX")
export WINEPREFIX="$WORK/prefix" WINEARCH=win64 WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
xvfb_pid=""
cleanup() {
  "$WINESERVER" -k 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT

step() { echo "== $*" >&2; }
fail() { echo "proof failed: $*" >&2; exit 1; }

# A display of our own.
for n in $(seq 90 120); do
  [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] || { DISPLAY_NUM=$n; break; }
done
Xvfb ":$DISPLAY_NUM" -screen 0 1400x1000x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
export DISPLAY=":$DISPLAY_NUM"
sleep 1

step "fresh wine prefix"
# The server refuses a prefix folder that is not there yet.
mkdir -p "$WINEPREFIX"
"$WINESERVER" -p
# Not --init: wine sets the new prefix up itself, and a second start of it leaves two service
# managers, with an RPC service that never starts.
"$WINE" wineboot -u >/dev/null 2>&1 || true
user_dir="$WINEPREFIX/drive_c/users/$(id -un)"
local_appdata="$user_dir/AppData/Local"

step "silent install: $(basename "$SETUP") /S"
"$WINE" "$SETUP" /S
installed="$local_appdata/Programs/Tallyport"
for f in tallyport.exe tallyport-convert.exe "Uninstall Tallyport.exe" platforms/qwindows.dll \
         resources/mapping/TaxID_Mapping.xlsx; do
  [ -f "$installed/$f" ] || fail "the installer did not install $f"
done
[ -f "$user_dir/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Tallyport/Tallyport.lnk" ] ||
  fail "no Start-menu entry"

# The export lies in a folder whose name has a space and a per cent sign, as users' do.
exports="$user_dir/Desktop/Billing 100% exports"
mkdir -p "$exports"
cp "$SAMPLE" "$exports/"
typed_path='C:\users\'"$(id -un)"'\Desktop\Billing 100% exports\CMD_Billing_Export_Sample.xlsx'

window_id() {  # TITLE [SECONDS]: waits for the wine window of that title, prints its X id
  local id="" tries=0 limit=$(( ${2:-60} * 2 ))
  while [ -z "$id" ]; do
    id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | tail -n 1 || true)
    tries=$((tries + 1))
    if [ -z "$id" ] && [ $tries -gt $limit ]; then
      [ -n "${2:-}" ] && return 1
      fail "no window \"$1\" appeared"
    fi
    [ -z "$id" ] && sleep 0.5
  done
  echo "$id"
}
keys() {  # WINDOW KEY...: focus the window and press the keys
  local id=$1; shift
  xdotool windowfocus --sync "$id" 2>/dev/null || xdotool windowfocus "$id"
  sleep 0.3
  xdotool key --delay 150 "$@"
}
picture() {  # WINDOW NAME
  sleep 1.5
  import -window "$1" "$OUT/$2.png"
  step "picture $OUT/$2.png"
}

step "starting the installed program"
mkdir -p "$OUT"
# As the Start-menu shortcut starts it: from its own folder, no Qt setting in the environment
# (the program chooses its font engine itself).
(cd "$installed" && exec env -u WINEQT_QPA_PLATFORM -u QT_QPA_PLATFORM "$WINE" "$installed/tallyport.exe") &
app_pid=$!
main=$(window_id Tallyport)
sleep 3

step "Browse: the path typed into the file dialog"
# Ctrl+O, the Browse button's shortcut.
keys "$main" ctrl+o
dialog=$(window_id "Select CMD Billing Export")
sleep 1
xdotool windowfocus "$dialog" 2>/dev/null || true
xdotool type --delay 30 "$typed_path"
xdotool key Return
sleep 3
picture "$main" main_window

step "Transform & Save"
# F5, Transform & Save's shortcut.
keys "$main" F5
success=$(window_id Success)
picture "$success" success_dialog
ls "$exports"/CMDtoSageBilling_*.csv >/dev/null 2>&1 || fail "no journal next to the export"
keys "$success" Escape
sleep 1
picture "$main" main_window_after_run

step "Data Management"
# Ctrl+D, the Data button's shortcut.
keys "$main" ctrl+d
data=$(window_id "Data Management")
picture "$data" data_management
keys "$data" Escape
sleep 1

log="$local_appdata/Ledgerbeam/logs/transform_history.log"
[ -f "$log" ] || fail "no history log in %LOCALAPPDATA%\\Ledgerbeam"
grep -q $'\r$' "$log" || fail "the history log has no CR LF line ends"

step "tallyport-convert.exe against the Linux journal"
mkdir -p "$WORK/linux" "$WORK/windows"
cp "$SAMPLE" "$WORK/linux/"; cp "$SAMPLE" "$WORK/windows/"
# The window has converted the sample already: the ledger would stop a second conversion.
HOME="$WORK/linux" "$LINUX_CONVERT" "$WORK/linux/$(basename "$SAMPLE")" --proceed --reconvert >/dev/null
"$WINE" "$installed/tallyport-convert.exe" "Z:${WORK//\//\\}\\windows\\$(basename "$SAMPLE")" \
  --proceed --reconvert >/dev/null
linux_journal=$(ls "$WORK"/linux/CMDtoSageBilling_*.csv)
windows_journal=$(ls "$WORK"/windows/CMDtoSageBilling_*.csv)
[ "$(basename "$linux_journal")" = "$(basename "$windows_journal")" ] ||
  fail "journal names differ: $(basename "$linux_journal") and $(basename "$windows_journal")"
grep -q $'\r$' "$windows_journal" || fail "the Windows journal has no CR LF line ends"
cmp <(sed 's/\r$//; s/$/\r/' "$linux_journal") "$windows_journal" || fail "the journals differ"
step "journals equal byte for byte (CR LF): $(basename "$windows_journal"), $(wc -l < "$windows_journal") lines"
cmp "$exports/$(basename "$windows_journal")" "$windows_journal" || fail "the window's journal differs"

step "tallyport-convert.exe in a console window, paths outside the ANSI code page"
# A US console shows the bytes it is given through code page 437: the converter's text must
# reach it as Unicode. The folders' letters are in neither 437 nor 1252.
docs_dir="$user_dir/Documents"
mkdir -p "$docs_dir/Łódź Čísla" "$docs_dir/Αθήνα Εξαγωγές"
cp "$SAMPLE" "$docs_dir/Łódź Čísla/Export ő.xlsx"
cp "$SAMPLE" "$docs_dir/Αθήνα Εξαγωγές/Export ő.xlsx"
docs_win='C:\users\'"$(id -un)"'\Documents'
"$WINE" "$installed/tallyport-convert.exe" "$docs_win\Αθήνα Εξαγωγές\Export ő.xlsx" \
  --proceed --reconvert >/dev/null || fail "tallyport-convert.exe could not convert under a Greek folder"
ls "$docs_dir/Αθήνα Εξαγωγές"/CMDtoSageBilling_*.csv >/dev/null 2>&1 || fail "no journal under the Greek folder"
# A console of 120 x 50 in a font that has the summary's signs.
"$WINE" reg add 'HKCU\Console' /v WindowSize /t REG_DWORD /d $(((50 << 16) | 120)) /f >/dev/null 2>&1 || true
"$WINE" reg add 'HKCU\Console' /v ScreenBufferSize /t REG_DWORD /d $(((300 << 16) | 120)) /f >/dev/null 2>&1 || true
"$WINE" reg add 'HKCU\Console' /v FaceName /t REG_SZ /d "DejaVu Sans Mono" /f >/dev/null 2>&1 || true
# Started in the export's folder, whose name the prompt shows after the summary.
installed_win='C:\users\'"$(id -un)"'\AppData\Local\Programs\Tallyport'
(cd "$docs_dir/Łódź Čísla" && exec "$WINE" wineconsole cmd /k "$installed_win\tallyport-convert.exe" \
  "Export ő.xlsx" --proceed --reconvert) &
console_pid=$!
for _ in $(seq 1 60); do
  ls "$docs_dir/Łódź Čísla"/CMDtoSageBilling_*.csv >/dev/null 2>&1 && break
  sleep 0.5
done
ls "$docs_dir/Łódź Čísla"/CMDtoSageBilling_*.csv >/dev/null 2>&1 || fail "no journal under the Polish folder"
sleep 3
console=$(window_id 'C:\\windows\\system32\\cmd\.exe' 20) || fail "no console window appeared"
eval "$(xdotool getwindowgeometry --shell "$console")"
import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$OUT/console_convert.png"
step "picture $OUT/console_convert.png"
kill "$console_pid" 2>/dev/null || true

step "installing and uninstalling while the program runs"
# Windows replaces and removes no file of a running program: the installer and the uninstaller
# see Tallyport's mark and ask. Silent, they stop with exit code 2 and change nothing; run in
# place (_?=), the uninstaller gives its own exit code.
if "$WINE" "$SETUP" /S; then fail "a silent install went ahead while Tallyport ran"; fi
windows_installed='C:\users\'"$(id -un)"'\AppData\Local\Programs\Tallyport'
if "$WINE" "$installed/Uninstall Tallyport.exe" /S "_?=$windows_installed"; then
  fail "a silent uninstall went ahead while Tallyport ran"
fi
[ -f "$installed/tallyport.exe" ] && [ -f "$installed/Qt6Core.dll" ] ||
  fail "a refused uninstall removed files"
"$WINE" "$installed/Uninstall Tallyport.exe" &
# The question is titled as the uninstaller is; the uninstaller's own window has a blank after it.
question=$(window_id "Tallyport [0-9.]* Uninstall")
picture "$question" uninstall_while_running
kill "$app_pid" 2>/dev/null || true
wait "$app_pid" 2>/dev/null || true
sleep 1
keys "$question" Return  # Retry: the program is closed now
confirm=$(window_id "Tallyport [0-9.]* Uninstall ")
keys "$confirm" Return   # Uninstall; the window closes itself when done
for _ in $(seq 1 60); do [ -e "$installed" ] || break; sleep 0.5; done
[ ! -e "$installed" ] || fail "the uninstaller left $(cd "$installed" && find . -mindepth 1 | head -n 5 | tr '\n' ' ')"
[ ! -e "$user_dir/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Tallyport" ] ||
  fail "the uninstaller left the Start-menu entry"
if "$WINE" reg query 'HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Tallyport' >/dev/null 2>&1; then
  fail "the uninstaller left its Installed apps entry"
fi
[ -f "$log" ] || fail "the uninstaller removed the data folder"
step "uninstalled once Tallyport was closed: nothing of it left, the data folder kept"
step "the installer's Finish page: a desktop shortcut offered, unticked"
"$WINE" "$SETUP" &
setup_pid=$!
setup=$(window_id "Tallyport [0-9.]* Setup ")
keys "$setup" Return  # Install, into the folder offered
for _ in $(seq 1 60); do [ -f "$installed/Uninstall Tallyport.exe" ] && break; sleep 0.5; done
sleep 3
picture "$setup" installer_finish
# The focus is on the first box (start Tallyport, ticked): untick it, tick the second, Finish.
keys "$setup" space Tab space Return
wait "$setup_pid" 2>/dev/null || true
[ -f "$user_dir/Desktop/Tallyport.lnk" ] || fail "the ticked box made no desktop shortcut"
"$WINE" "$installed/Uninstall Tallyport.exe" /S
for _ in $(seq 1 60); do [ -e "$installed" ] || break; sleep 0.5; done
[ ! -e "$user_dir/Desktop/Tallyport.lnk" ] || fail "the uninstaller left the desktop shortcut"
step "proof complete: pictures in $OUT"
