#!/usr/bin/env bash
# Sets up, builds, makes an example catalogue in the working folder when it has
# none, and starts the program there (under Xvfb when there is no display).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
"$root/scripts/build.sh"
build=${STELLANA_BUILD_DIR:-$root/build}
if [ ! -e db.mdb ]; then
  "$build/tools/catalogue/stellana-catalogue" --examples db.mdb
fi
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  echo "No display found: starting the program under Xvfb (xvfb-run)."
  exec xvfb-run -a -s "-screen 0 1280x1024x24" "$build/app/stellana"
fi
exec "$build/app/stellana"
