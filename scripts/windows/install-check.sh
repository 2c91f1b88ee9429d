#!/usr/bin/env bash
# install-check.sh SETUP.EXE FOLDER: installs SETUP.EXE silently (/S) into a
# fresh Wine prefix in FOLDER, starts the installed program as its Start menu
# entry does (making the catalogue folder and an empty catalogue), checks that
# the main window "Стеллана" comes up (under Xvfb, through Wine's X11 driver),
# then uninstalls silently and checks that the catalogue stays.
set -euo pipefail
setup=$(realpath "$1") folder=$2
rm -rf "$folder" && mkdir -p "$folder"
export WINEPREFIX=$(realpath "$folder")/prefix WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
wine=/usr/lib/wine/wine64
fail() { echo "install-check: $*" >&2; exit 1; }
trap 'wineserver -k > /dev/null 2>&1 || true' EXIT

env -u DISPLAY "$wine" wineboot -i > "$folder/wineboot.log" 2>&1
# The Windows user is the Unix one (Wine names the folder after it).
local_app_data=$WINEPREFIX/drive_c/users/$(id -un)/AppData/Local
program=$local_app_data/Programs/Стеллана
env -u DISPLAY "$wine" "$setup" /S > "$folder/setup.log" 2>&1 || fail "the installer failed ($folder/setup.log)"
for file in stellana.exe stellana-launch.exe stellana-import.exe uninstall.exe plugins/platforms/qwindows.dll; do
  [ -f "$program/$file" ] || fail "not installed: $program/$file"
done
ls "$WINEPREFIX"/drive_c/users/*/AppData/Roaming/Microsoft/Windows/Start\ Menu/Programs/Стеллана.lnk \
  > /dev/null 2>&1 || fail "no Start menu entry Стеллана.lnk"

# The program under an X server of its own, so that its window can be found.
# Wine's desktop process, started without a display for the installer, must
# go first: the program's windows would go to it, not to the X server.
wineserver -k > /dev/null 2>&1 || true
wineserver -w > /dev/null 2>&1 || true
xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
  "$0" "$1" > "$2/run.log" 2>&1
  for i in $(seq 1 60); do
    xdotool search --name "^Стеллана$" > /dev/null 2>&1 && exit 0
    sleep 1
  done
  for w in $(xdotool search --name . 2>/dev/null); do echo "window: $(xdotool getwindowname "$w")"; done >&2
  exit 1' "$wine" "$program/stellana-launch.exe" "$folder" || fail "the main window did not come up"
[ -f "$local_app_data/Стеллана/db.mdb" ] || fail "no catalogue made in $local_app_data/Стеллана"
wineserver -k > /dev/null 2>&1 || true

env -u DISPLAY "$wine" "$program/uninstall.exe" /S > "$folder/uninstall.log" 2>&1 || fail "the uninstaller failed"
sleep 2 # the uninstaller finishes from a copy of itself
[ ! -e "$program/stellana.exe" ] || fail "the uninstaller left the program"
[ -f "$local_app_data/Стеллана/db.mdb" ] || fail "the uninstaller removed the catalogue"
echo "install-check: installed silently, the main window came up on a new catalogue, uninstalled (catalogue kept)"
