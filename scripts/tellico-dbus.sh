#!/bin/bash
# Has the real Tellico (Debian's `tellico` package) read a file and save it
# again as a .tc, through its D-Bus interface, on a screen of its own:
#   scripts/tellico-dbus.sh IN.xml|IN.tc OUT.tc
# How tests/data/foreign/tellico-3.4.tc was made from tellico-bare.xml, and
# the check that a .tc this program writes is one Tellico reads.
set -euo pipefail
in=$(realpath "$1"); out=$(realpath -m "$2")
work=$(mktemp -d); trap 'kill "$xvfb" 2>/dev/null || true; rm -rf "$work"' EXIT
display=:$((100 + RANDOM % 800))
Xvfb "$display" -screen 0 1280x1024x24 >/dev/null 2>&1 & xvfb=$!
mkdir -m 700 "$work/run"
export DISPLAY=$display HOME=$work XDG_RUNTIME_DIR=$work/run LIBGL_ALWAYS_SOFTWARE=1 \
  QTWEBENGINE_CHROMIUM_FLAGS=--no-sandbox
sleep 1
dbus-run-session -- bash -c '
  tellico --nofile >"$HOME/tellico.log" 2>&1 & tellico=$!
  for _ in $(seq 60); do
    gdbus call --session --dest org.kde.tellico --object-path /Tellico \
      --method org.freedesktop.DBus.Peer.Ping >/dev/null 2>&1 && break
    sleep 0.5
  done
  call() { gdbus call --session --dest org.kde.tellico --object-path /Tellico --method "org.kde.tellico.$1" "${@:2}"; }
  call importTellico "$0" replace | grep -q true
  call exportZip "$1" | grep -q true
  kill "$tellico"' "$in" "$out" 2>/dev/null
test -s "$out"
