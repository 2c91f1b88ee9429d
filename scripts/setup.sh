#!/usr/bin/env bash
# Installs the Debian 12 packages the build, the program and the tests need.
# Does nothing when all of them are there. With --windows, also what the
# Windows build (scripts/windows.sh) needs: the mingw-w64 cross compiler,
# Wine to run its tests, NSIS for the installer, and the tools that fetch and
# build Debian's source packages.
set -euo pipefail

packages=(
  build-essential cmake pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-base-private-dev qt6-multimedia-dev libgl-dev qt6-qpa-plugins qt6-translations-l10n
  libsqlite3-dev sqlite3 libicu-dev
  libbenchmark-dev
  fonts-dejavu-core adwaita-icon-theme
  xvfb xauth x11-apps imagemagick
  mdbtools  # only the tests: a second opinion on the Jet reader
  clang libclang-rt-14-dev  # the Jet reader's fuzz target (libFuzzer)
  desktop-file-utils dpkg-dev file librsvg2-bin
  lintian appstream man-db
  poppler-utils
  libzxing-dev libqrencode-dev libmicrohttpd-dev libzip-dev qt6-image-formats-plugins
  chromium chromium-driver
  # only the tests: the real Tellico opens and re-saves our .tc through D-Bus
  # under Xvfb (scripts/tellico-dbus.sh); about 130 MB to fetch, 1-2 minutes
  tellico dbus-daemon libglib2.0-bin
)
if [ "${1:-}" = --windows ]; then
  packages+=(
    g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix
    wine wine64 fonts-wine nsis zip ninja-build tcl dpkg-dev locales util-linux
    xdotool  # the installer check finds the installed program's window
  )
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
echo "Installing: ${missing[*]}"
"${sudo[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
