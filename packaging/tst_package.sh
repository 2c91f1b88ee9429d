#!/bin/sh
# Builds the Debian package from the build folder and checks what it holds:
# the programs, the launcher, the menu entry and the icons in their places,
# a valid menu entry whose command and icon exist, and dependencies that cover
# every library the programs link plus what they need at run time.
#   tst_package.sh BUILD_DIR PROJECT_VERSION
# Meant to run after a full build: cpack first brings the whole build up to
# date, which on a stale build folder takes as long as building it.
set -eu
build=$1
version=$2

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
passed=0
failed=0
fail() { echo "FAIL: $case_name: $*"; failed=$((failed + 1)); case_ok=0; }
begin() { case_name=$1; case_ok=1; }
end() { [ "$case_ok" = 0 ] || { echo "PASS: $case_name"; passed=$((passed + 1)); }; }

if ! cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/out" >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log"
  # cpack first brings the build up to date; its log goes with the temporary folder
  find "$work/out" -name PreinstallOutput.log -exec tail -n 30 {} \;
  echo "FAIL: cpack could not build the package"
  exit 1
fi
set -- "$work/out"/stellana_*.deb
if [ $# -ne 1 ] || [ ! -f "$1" ]; then
  echo "FAIL: expected one stellana_*.deb, found: $*"
  exit 1
fi
deb=$1
echo "package: $(basename "$deb")"
dpkg-deb -x "$deb" "$work/root"
root=$work/root

field() { dpkg-deb -f "$deb" "$1"; }
# Package names of the Depends field, one a line, without versions.
depends=$(field Depends | tr ',' '\n' | sed 's/(.*//; s/[[:space:]]//g' | tr '|' '\n' | sort -u)

# --- control fields ---
begin control_fields
[ "$(field Package)" = stellana ] || fail "Package is [$(field Package)]"
case $(field Version) in
  "$version" | "$version"-*) ;;
  *) fail "Version is [$(field Version)], the project's is $version" ;;
esac
[ "$(field Architecture)" = "$(dpkg --print-architecture)" ] || fail "Architecture is [$(field Architecture)]"
for name in Maintainer Section Priority Description; do
  [ -n "$(field "$name")" ] || fail "no $name"
done
end

# --- files in their places ---
begin files_in_place
listing=$(dpkg-deb -c "$deb")
outside=$(echo "$listing" | awk '{print $6}' | grep -v -e '^\./$' -e '^\./usr/' || true)
[ -z "$outside" ] || fail "files outside /usr: $outside"
echo "$listing" | awk '{print $6}' | grep -q '^\./usr/local/' && fail "files under /usr/local"
for program in stellana stellana-launch stellana-catalogue stellana-import stellana-backup stellana-csv stellana-barcode; do
  mode=$(echo "$listing" | awk -v p="./usr/bin/$program" '$6 == p {print $1}')
  case $mode in
    -rwxr-xr-x) ;;
    "") fail "no /usr/bin/$program" ;;
    *) fail "/usr/bin/$program has mode $mode" ;;
  esac
done
[ -f "$root/usr/share/applications/stellana.desktop" ] || fail "no /usr/share/applications/stellana.desktop"
end

# --- the menu entry is valid and names what the package holds ---
begin desktop_entry
entry=$root/usr/share/applications/stellana.desktop
if [ -f "$entry" ]; then
  report=$(desktop-file-validate "$entry" 2>&1) || fail "desktop-file-validate: $report"
  key() { sed -n "s/^$1=//p" "$entry" | head -n 1; }
  [ "$(key Name)" = "Стеллана" ] || fail "Name is [$(key Name)]"
  [ -n "$(key Comment)" ] || fail "no Comment"
  key Categories | tr ';' '\n' | grep -qx Office || fail "Categories [$(key Categories)] lack Office"
  command=$(key Exec | awk '{print $1}')
  # Started from the menu, the program must go through the launcher to find its catalogue.
  [ "$command" = stellana-launch ] || fail "Exec runs [$command], not the launcher"
  [ -x "$root/usr/bin/$command" ] || fail "Exec runs [$command], which is not in /usr/bin"
  icon=$(key Icon)
  hicolor=$root/usr/share/icons/hicolor
  for size in 16 22 24 32 48 64 128 256; do
    png=$hicolor/${size}x$size/apps/$icon.png
    if [ -f "$png" ]; then
      file -b "$png" | grep -q "^PNG image data, $size x $size," ||
        fail "$size px icon is $(file -b "$png")"
    else
      fail "no $size px icon $icon.png"
    fi
  done
  svg=$hicolor/scalable/apps/$icon.svg
  if [ -f "$svg" ]; then
    file -b "$svg" | grep -q SVG || fail "scalable icon is $(file -b "$svg")"
  else
    fail "no scalable icon $icon.svg"
  fi
else
  fail "no menu entry to check"
fi
end

# --- every library the programs link directly comes from a declared dependency ---
begin linked_libraries_declared
for program in "$root"/usr/bin/*; do
  file -b "$program" | grep -q '^ELF' || continue
  resolved=$(ldd "$program")
  for soname in $(readelf -d "$program" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'); do
    # "name => path", or just "path" for the dynamic loader
    library=$(echo "$resolved" | awk -v s="$soname" '
      $1 == s && $2 == "=>" {print $3; exit}
      substr($1, length($1) - length(s)) == "/" s {print $1; exit}')
    [ -n "$library" ] || { fail "$(basename "$program") needs $soname, not found here"; continue; }
    owner=$(dpkg -S "$library" 2>/dev/null || dpkg -S "$(readlink -f "$library")" 2>/dev/null) ||
      { fail "$(basename "$program") links $library, which no package owns"; continue; }
    package=$(echo "$owner" | head -n 1 | cut -d: -f1)
    echo "$depends" | grep -qx "$package" ||
      fail "$(basename "$program") links $library from $package, which Depends lacks"
  done
done
end

# --- what the programs need at run time without linking it ---
begin runtime_dependencies_declared
# Qt's X11 platform plugin and a font with Cyrillic for the Russian windows.
for package in qt6-qpa-plugins qt6-translations-l10n fonts-dejavu-core; do
  echo "$depends" | grep -qx "$package" || fail "Depends lacks $package: $(field Depends)"
done
# The program reads old Jet files itself: mdbtools is no longer needed.
echo "$depends" | grep -qx mdbtools && fail "Depends still names mdbtools: $(field Depends)"
end

# --- Debian's own checks: lintian finds no error, and every warning is fixed
# or overridden in the package with its reason ---
begin lintian_clean
if command -v lintian >/dev/null 2>&1; then
  # lintian refuses to run as root without this; it reads the package only.
  lintian --allow-root --fail-on error,warning --display-info "$deb" >"$work/lintian.log" 2>&1 ||
    fail "lintian: $(cat "$work/lintian.log")"
  grep -q '^[EW]: ' "$work/lintian.log" && fail "lintian: $(cat "$work/lintian.log")"
else
  fail "lintian is not installed (scripts/setup.sh installs it)"
fi
end

begin license_and_changelog
doc=$root/usr/share/doc/stellana
[ -f "$doc/copyright" ] || fail "no /usr/share/doc/stellana/copyright"
grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' "$doc/copyright" ||
  fail "copyright is not in the machine-readable format"
grep -q '^License: GPL-3+' "$doc/copyright" || fail "copyright does not name GPL-3+"
# A native package (no Debian revision) keeps its changelog as changelog.gz.
if [ -f "$doc/changelog.gz" ]; then
  head=$(gzip -dc "$doc/changelog.gz" | head -n 1)
  case $head in
    "stellana ($version) "*) ;;
    *) fail "changelog starts with [$head], not version $version" ;;
  esac
else
  fail "no /usr/share/doc/stellana/changelog.gz"
fi
end

# --- the software-centre entry is valid and names the menu entry ---
begin appstream_entry
metainfo=$root/usr/share/metainfo/stellana.metainfo.xml
if [ -f "$metainfo" ]; then
  if command -v appstreamcli >/dev/null 2>&1; then
    # Only errors count: the one warning is the component id, which is the
    # package's and the menu entry's name while the project has no domain.
    appstreamcli validate --no-net "$metainfo" >"$work/appstream.log" 2>&1 || true
    grep -q '^E: ' "$work/appstream.log" && fail "appstreamcli: $(cat "$work/appstream.log")"
  else
    fail "appstreamcli is not installed (scripts/setup.sh installs it)"
  fi
  grep -q '<launchable type="desktop-id">stellana.desktop</launchable>' "$metainfo" ||
    fail "metainfo does not name stellana.desktop"
  grep -q "<release version=\"$version\"" "$metainfo" || fail "metainfo's release is not $version"
  grep -q '<project_license>GPL-3.0-or-later</project_license>' "$metainfo" || fail "metainfo's license"
else
  fail "no /usr/share/metainfo/stellana.metainfo.xml"
fi
end

# --- a manual page in English and Russian for every command, each renders
# and carries the version ---
begin manual_pages
for program in "$root"/usr/bin/*; do
  name=$(basename "$program")
  for page in "$root/usr/share/man/man1/$name.1.gz" "$root/usr/share/man/ru/man1/$name.1.gz"; do
    if [ ! -f "$page" ]; then
      fail "no manual page ${page#"$root"}"
      continue
    fi
    rendered=$(LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$page" 2>"$work/man.err") ||
      fail "${page#"$root"} does not render: $(cat "$work/man.err")"
    [ -s "$work/man.err" ] && fail "${page#"$root"}: $(cat "$work/man.err")"
    echo "$rendered" | grep -q "$version" || fail "${page#"$root"} does not carry version $version"
  done
done
end

# --- every command in the package gives the project's version ---
begin versions_agree
for program in "$root"/usr/bin/*; do
  name=$(basename "$program")
  said=$(QT_QPA_PLATFORM=offscreen "$program" --version 2>&1) || true
  [ "$said" = "$name $version" ] || fail "$name --version says [$said], not [$name $version]"
done
end

echo "$passed passed, $failed failed"
[ "$failed" = 0 ]
