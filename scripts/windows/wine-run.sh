#!/usr/bin/env bash
# Runs a Windows program of the build under Wine as CTest and the scripts
# need it: a Wine prefix of the build's own (never ~/.wine), the DLLs found
# in the cross-built libraries, Qt's variables handed over, and a Russian
# Windows (ANSI code page 1251). build-windows/wine-run sets the STELLANA_WINE_*
# variables and calls this.
set -euo pipefail
export WINEPREFIX=$STELLANA_WINE_PREFIX WINEARCH=win64 WINEDEBUG=${WINEDEBUG:--all}
# No Mono or Gecko: nothing is downloaded, and nothing here needs them.
export WINEDLLOVERRIDES="mscoree,mshtml=;winealsa.drv,winepulse.drv=d"
wine=/usr/lib/wine/wine64
windows_path() { printf 'Z:%s' "$1" | tr / '\\'; }
path=
IFS=: read -r -a folders <<< "$STELLANA_WINE_DLLS"
for folder in "${folders[@]}"; do path+="$(windows_path "$folder");"; done
export WINEPATH="$path${WINEPATH:-}"
# Wine hands no QT_* variable to a Windows program; WINEQT_X arrives as QT_X.
while IFS='=' read -r name _; do
  case $name in QT_*) export "WINE$name=${!name}" ;; esac
done < <(env)
plugin_path=
IFS=: read -r -a folders <<< "$STELLANA_WINE_PLUGINS"
for folder in "${folders[@]}"; do plugin_path+="$(windows_path "$folder");"; done
export WINEQT_PLUGIN_PATH=${plugin_path%;}
# QtTest writes to the debugger without a console; the offscreen platform
# reads fonts from a folder only.
export WINEQT_FORCE_STDERR_LOGGING=1
export WINEQT_QPA_FONTDIR=$(windows_path "$STELLANA_WINE_FONTS")
# The code page comes from the Unix locale: ru_RU.UTF-8 gives 1251. It is
# compiled into a folder of our own when the system has none.
locale=${STELLANA_WINE_LOCALE:-ru_RU.UTF-8}
if ! locale -a 2>/dev/null | grep -qix "${locale/UTF-8/utf8}"; then
  if [ ! -d "$STELLANA_WINE_LOCALES/$locale" ]; then
    mkdir -p "$STELLANA_WINE_LOCALES"
    localedef -i "${locale%%.*}" -f UTF-8 "$STELLANA_WINE_LOCALES/$locale" 2>/dev/null || true
  fi
  export LOCPATH=$STELLANA_WINE_LOCALES
fi
export LANG=$locale LC_ALL=$locale
unset DISPLAY WAYLAND_DISPLAY
# The prefix is made once, by the first program, while the others wait: its
# registry appears before Wine has finished, so a mark of our own says when.
if [ ! -f "$WINEPREFIX/.ready" ]; then
  mkdir -p "$(dirname "$WINEPREFIX")"
  (flock 8
   if [ ! -f "$WINEPREFIX/.ready" ]; then
     "$wine" wineboot -i > /dev/null 2>&1 && wineserver -w && touch "$WINEPREFIX/.ready"
   fi) 8> "$WINEPREFIX.lock"
fi
# The output goes through a file, so that a helper process Wine starts (a
# console host) cannot keep the caller's pipe open. Under load a test program
# under Wine sometimes does not end after its last test (its process hangs in
# Wine's teardown): once QtTest has said it finished, the program gets 20 s to
# end, and is then ended here with the result its totals give.
output=$(mktemp)
trap 'rm -f "$output"' EXIT
"$wine" "$@" > "$output" 2>&1 < /dev/null &
program=$!
waited=0
while kill -0 "$program" 2>/dev/null; do
  if grep -aq '^\*\*\*\*\*\*\*\*\* Finished testing of' "$output"; then
    waited=$((waited + 1))
    if [ $waited -gt 40 ]; then
      kill -9 "$program" 2>/dev/null || true
      wait "$program" 2>/dev/null || true
      cat "$output"
      echo "wine-run: the program did not end 20 s after its tests finished; ended here" >&2
      failed=$(grep -a '^Totals:' "$output" | tail -1 | sed -n 's/.* \([0-9]*\) failed.*/\1/p')
      [ "${failed:-1}" = 0 ] && exit 0
      exit 1
    fi
  fi
  sleep 0.5
done
status=0
wait "$program" || status=$?
cat "$output"
exit $status
