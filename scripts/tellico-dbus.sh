#!/bin/bash
# Has the real Tellico (Debian's `tellico` package) read a file and save it
# again as a .tc, through its D-Bus interface, on a screen of its own:
#   scripts/tellico-dbus.sh IN.xml|IN.tc OUT.tc
# How tests/data/foreign/tellico-3.4.tc was made from tellico-bare.xml, and
# the check that a .tc this program writes is one Tellico reads.
set -euo pipefail
in=$(realpath "$1"); out=$(realpath -m "$2")
work=$(mktemp -d); trap 'kill "$xvfb" 2>/dev/null || true; rm -rf "$work"' EXIT
# Xvfb picks a free display itself and names it once it accepts clients, so
# parallel tests never collide and a slow machine is waited for, not guessed.
mkfifo "$work/display"
Xvfb -displayfd 3 -nolisten tcp -screen 0 1280x1024x24 3>"$work/display" >/dev/null 2>&1 & xvfb=$!
read -r -t 60 number <"$work/display" || { echo "Xvfb did not start" >&2; exit 1; }
mkdir -m 700 "$work/run"
export DISPLAY=:$number HOME=$work XDG_RUNTIME_DIR=$work/run LIBGL_ALWAYS_SOFTWARE=1 \
  QTWEBENGINE_CHROMIUM_FLAGS=--no-sandbox
dbus-run-session -- bash -c '
  tellico --nofile >"$HOME/tellico.log" 2>&1 & tellico=$!
  # Up to a minute for its first start on a busy two-core machine.
  for _ in $(seq 120); do
    gdbus call --session --dest org.kde.tellico --object-path /Tellico \
      --method org.freedesktop.DBus.Peer.Ping >/dev/null 2>&1 && break
    kill -0 "$tellico" 2>/dev/null || { cat "$HOME/tellico.log" >&4; exit 1; }
    sleep 0.5
  done
  call() { gdbus call --session --dest org.kde.tellico --object-path /Tellico --method "org.kde.tellico.$1" "${@:2}"; }
  call importTellico "$0" replace | grep -q true
  call exportZip "$1" | grep -q true
  kill "$tellico"' "$in" "$out" 4>&2 2>/dev/null
test -s "$out"
