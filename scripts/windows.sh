#!/usr/bin/env bash
# Builds Стеллана for 64-bit Windows on Debian 12 with mingw-w64: the program,
# its tools and tests in build-windows/, then the installer and the portable
# ZIP there.
#
#   scripts/windows.sh [--test] [--bench] [--libraries-only] [--jobs N]
#
#   --test            also run the CTest suite under Wine and check that the
#                     installer installs silently and the program starts
#   --bench           also build the benchmarks (bench/, with Google
#                     Benchmark built for them), to run under Wine
#   --libraries-only  build the libraries' cache and stop
#   --jobs N          parallel jobs (default: the number of processors)
#
# The libraries it needs (scripts/windows/libraries.sh) come from Debian's
# source packages (apt-get source, through a source list of its own: the
# system's apt setup is not touched) and are built once per machine into a
# cache outside the checkout, $STELLANA_WINDOWS_CACHE
# (~/.cache/stellana-windows by default), one folder per library named by a
# key of its source version, its recipe, the compiler and what it is built
# against: a second run finds them and only builds the project.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
here=$root/scripts/windows
build=${STELLANA_WINDOWS_BUILD_DIR:-$root/build-windows}
cache=${STELLANA_WINDOWS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/stellana-windows}
jobs=$(nproc)
run_tests=0
bench=0
libraries_only=0
while [ $# -gt 0 ]; do
  case $1 in
    --test) run_tests=1 ;;
    --bench) bench=1 ;;
    --libraries-only) libraries_only=1 ;;
    --jobs) jobs=$2; shift ;;
    --jobs=*) jobs=${1#--jobs=} ;;
    -h|--help) sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
    *) echo "windows.sh: unknown option $1 (see --help)" >&2; exit 2 ;;
  esac
  shift
done

"$root/scripts/setup.sh" --windows
mkdir -p "$cache"
# One run at a time builds in the cache (two checkouts may share it).
exec 9> "$cache/.lock"
flock 9

toolchain=$here/toolchain.cmake
. "$here/libraries.sh"

# --- Debian's source packages, through an apt setup of our own -------------
apt_dir=$cache/apt
apt_options=(-o Dir::Etc::SourceList="$apt_dir/sources.list" -o Dir::Etc::SourceParts=/dev/null
             -o Dir::State::Lists="$apt_dir/lists" -o Dir::Cache="$apt_dir/cache"
             -o Debug::NoLocking=1)
apt_ready=0
apt_sources() {
  [ $apt_ready = 1 ] && return
  mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
  local suite keyring=/usr/share/keyrings/debian-archive-keyring.gpg
  : > "$apt_dir/sources.list"
  for suite in "debian bookworm" "debian bookworm-updates" "debian-security bookworm-security"; do
    echo "deb-src [signed-by=$keyring] http://deb.debian.org/${suite% *} ${suite#* } main" \
      >> "$apt_dir/sources.list"
  done
  apt-get "${apt_options[@]}" -qq update
  apt_ready=1
}
# The newest version of a source package the lists know.
source_version() {
  local package=$1 version
  [ -d "$apt_dir/lists" ] || apt_sources
  version=$(apt-cache "${apt_options[@]}" showsrc --only-source "$package" 2>/dev/null |
            sed -n 's/^Version: //p' | sort -V | tail -1)
  if [ -z "$version" ] && [ $apt_ready = 0 ]; then
    apt_sources
    version=$(apt-cache "${apt_options[@]}" showsrc --only-source "$package" 2>/dev/null |
              sed -n 's/^Version: //p' | sort -V | tail -1)
  fi
  [ -n "$version" ] || { echo "windows.sh: no source package $package in Debian's lists" >&2; exit 1; }
  echo "$version"
}
# Unpacks a source package (with Debian's patches) once; prints its folder.
unpacked_source() {
  local package=$1 version=$2 dir=$cache/sources/$1_$2
  if [ ! -f "$dir/.unpacked" ]; then
    rm -rf "$dir" && mkdir -p "$dir/download"
    (cd "$dir/download" && { apt-get "${apt_options[@]}" -qq --download-only source "$package=$version" ||
       { apt_sources; apt-get "${apt_options[@]}" -qq --download-only source "$package=$version"; }; } &&
     dpkg-source -x -- *.dsc ../tree > ../unpack.log)
    rm -rf "$dir/download"
    touch "$dir/.unpacked"
  fi
  echo "$dir/tree"
}

# --- the libraries, each in a cached folder named by its key ----------------
declare -A keys
compiler_version="$(x86_64-w64-mingw32-g++-posix --version | head -1) $(dpkg-query -W -f='${Version}' mingw-w64-x86-64-dev) $(dpkg-query -W -f='${Version}' qt6-base-dev)"
compiler_version+="|$(cat "$toolchain")"
prefixes_list=()
if [ $bench = 1 ]; then LIBRARIES+=("${BENCH_LIBRARIES[@]}"); fi
for line in "${LIBRARIES[@]}"; do
  read -r name package depends <<< "$line"
  version=$(source_version "$package")
  recipe=$(declare -f "build_$name")
  key_text="$package $version|$compiler_version|$recipe"
  [[ $recipe == *cmake_library* ]] && key_text+="|$(declare -f cmake_library)"
  for dep in $depends; do key_text+="|${keys[$dep]}"; done
  keys[$name]=$(printf %s "$key_text" | sha256sum | cut -c1-12)
  prefix="$cache/$name-${version//[^A-Za-z0-9.+-]/_}-${keys[$name]}"
  export "prefix_$name=$prefix"
  if [ ! -f "$prefix/.built" ]; then
    echo "Building $name ($package $version) for Windows…"
    started=$(date +%s)
    src=$(unpacked_source "$package" "$version")
    work=$cache/work/$name
    rm -rf "$work" "$prefix" && mkdir -p "$work"
    prefixes=$(IFS=';'; echo "${prefixes_list[*]:-}")
    export STELLANA_WINDOWS_PREFIXES=$prefixes
    # A shell of its own, so that a failing step of the recipe stops it.
    if ! (cd "$work" && src=$src prefix=$prefix jobs=$jobs toolchain=$toolchain \
          bash -euo pipefail -c '. "$1"; prefix_of() { local v=prefix_$1; echo "${!v}"; }; "build_$2"' \
          _ "$here/libraries.sh" "$name" > "$work/../$name.log" 2>&1); then
      tail -20 "$cache/work/$name.log" >&2
      echo "windows.sh: building $name failed; its logs are in $work" >&2
      exit 1
    fi
    rm -rf "$work"
    touch "$prefix/.built"
    echo "  $name: $(( $(date +%s) - started )) s"
  fi
  prefixes_list+=("$prefix")
done
# Builds of older keys are left for an older checkout; nothing here is removed.
export STELLANA_WINDOWS_PREFIXES
STELLANA_WINDOWS_PREFIXES=$(IFS=';'; echo "${prefixes_list[*]}")
[ $libraries_only = 1 ] && exit 0
# The cache is complete: let it go, or Wine's server, which outlives the
# tests, would hold the lock it inherited and keep another checkout waiting.
exec 9>&-

# --- the project --------------------------------------------------------------
qt=$prefix_qtbase
# pkg-config finds only the cross-built libraries.
PKG_CONFIG_LIBDIR=$(printf '%s/lib/pkgconfig:' "${prefixes_list[@]}")
export PKG_CONFIG_LIBDIR=${PKG_CONFIG_LIBDIR%:} PKG_CONFIG_PATH=
# The programs' folders under Wine, for the tests: the DLLs they load.
mingw_runtime=/usr/lib/gcc/x86_64-w64-mingw32/$(x86_64-w64-mingw32-gcc-posix -dumpversion)
runtime_folders=()
for folder in "${prefixes_list[@]}"; do
  if [ -d "$folder/bin" ]; then runtime_folders+=("$folder/bin"); fi
done
runtime_folders+=("$mingw_runtime" /usr/x86_64-w64-mingw32/lib)
# Qt's plugins: qtbase's, and the WebP reader built on its own.
plugin_folders=("$qt/plugins" "$prefix_qtimageformats/plugins")
mkdir -p "$build"
{
  echo "#!/usr/bin/env bash"
  echo "# Made by scripts/windows.sh: runs a program of this build under Wine."
  printf 'export STELLANA_WINE_QT=%q STELLANA_WINE_PREFIX=%q STELLANA_WINE_LOCALES=%q\n' \
    "$qt" "$build/wine-prefix" "$cache/locales"
  printf 'export STELLANA_WINE_FONTS=%q\n' "$build/wine-fonts"
  printf 'export STELLANA_WINE_PLUGINS=%q\n' "$(IFS=:; echo "${plugin_folders[*]}")"
  printf 'export STELLANA_WINE_DLLS=%q\n' "$(IFS=:; echo "${runtime_folders[*]}")"
  printf 'exec %q "$@"\n' "$here/wine-run.sh"
} > "$build/wine-run"
chmod +x "$build/wine-run"
export STELLANA_WINDOWS_RUN=$build/wine-run
"$qt/bin/qt-cmake" -S "$root" -B "$build" -G Ninja -DQT_CHAINLOAD_TOOLCHAIN_FILE="$toolchain" \
  -DCMAKE_CROSSCOMPILING_EMULATOR="$build/wine-run" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSTELLANA_BUILD_BENCH=$([ $bench = 1 ] && echo ON || echo OFF) \
  -DCMAKE_AUTORCC_OPTIONS=--no-zstd \
  -DSTELLANA_WARNINGS_AS_ERRORS="${STELLANA_WARNINGS_AS_ERRORS:-OFF}" > "$build/configure.log"
cmake --build "$build" --parallel "$jobs"
# The build's programs under Wine find Qt's plugins and Russian texts
# (Debian's qt6-translations-l10n) through a qt.conf beside them.
while IFS= read -r folder; do
  printf '[Paths]\r\nPrefix=Z:%s\r\nTranslations=Z:/usr/share/qt6/translations\r\n' "$qt" > "$folder/qt.conf"
done < <(find "$build" -path "$build/deploy" -prune -o -name '*.exe' -printf '%h\n' | sort -u)
# Fonts for the offscreen platform, which reads them from one folder: Wine's
# Tahoma (Windows' dialog font) and DejaVu.
mkdir -p "$build/wine-fonts"
ln -sf /usr/share/wine/fonts/tahoma*.ttf /usr/share/fonts/truetype/dejavu/*.ttf "$build/wine-fonts/"

# --- the program's folder: the programs, the DLLs they load, Qt's plugins ----
version=$(sed -n 's/^set(STELLANA_VERSION \(.*\))$/\1/p' "$root/CMakeLists.txt")
numeric_version=$(echo "$version" | grep -o '^[0-9.]*')
staging=$build/deploy
files=$staging/stellana-$version
rm -rf "$staging" && mkdir -p "$staging"
cmake --install "$build" --prefix "$staging/root" --strip > /dev/null
mv "$staging/root/bin" "$files" && rm -rf "$staging/root"
plugins=(platforms/qwindows.dll styles/qwindowsvistastyle.dll tls/qschannelbackend.dll
         imageformats/qgif.dll imageformats/qico.dll imageformats/qjpeg.dll imageformats/qwebp.dll)
for plugin in "${plugins[@]}"; do
  mkdir -p "$files/plugins/$(dirname "$plugin")"
  for folder in "${plugin_folders[@]}"; do
    [ -f "$folder/$plugin" ] && { cp "$folder/$plugin" "$files/plugins/$plugin"; break; }
  done
  [ -f "$files/plugins/$plugin" ] || { echo "windows.sh: no plugin $plugin" >&2; exit 1; }
done
# Qt's own texts in Russian: Debian's qt6-translations-l10n (the same
# arch-independent files the Linux package uses).
mkdir -p "$files/translations"
cp /usr/share/qt6/translations/qtbase_ru.qm "$files/translations/"
printf '[Paths]\r\nPrefix=.\r\nPlugins=plugins\r\nTranslations=translations\r\n' > "$files/qt.conf"
# Every DLL that what is there imports, found among the libraries, until
# nothing new comes (Windows' own DLLs are not among them, so they stay out).
changed=1
while [ $changed = 1 ]; do
  changed=0
  while IFS= read -r binary; do
    for dll in $(x86_64-w64-mingw32-objdump -p "$binary" | sed -n 's/^\s*DLL Name: //p'); do
      [ -e "$files/$dll" ] && continue
      for folder in "${runtime_folders[@]}"; do
        if [ -e "$folder/$dll" ]; then
          cp "$folder/$dll" "$files/" && x86_64-w64-mingw32-strip --strip-unneeded "$files/$dll"
          changed=1; break
        fi
      done
    done
  done < <(find "$files" -name '*.dll' -o -name '*.exe')
done

# --- the portable ZIP and the installer --------------------------------------
zip_file=$build/stellana-$version-windows.zip
rm -f "$zip_file"
(cd "$staging" && zip -qr9 "$zip_file" "stellana-$version")
# The uninstaller removes exactly the files it installed.
files_list=$staging/files.nsh
(cd "$files" && find . -type f | sort | sed 's|^\./||; s|/|\\|g; s|.*|  Delete "$INSTDIR\\&"|'
 find . -mindepth 1 -type d | sort -r | sed 's|^\./||; s|/|\\|g; s|.*|  RMDir "$INSTDIR\\&"|') > "$files_list"
setup=$build/stellana-$version-setup.exe
makensis -V2 -INPUTCHARSET UTF8 -DVERSION="$version" -DNUMERIC_VERSION="$numeric_version" \
  -DFILES="$files" -DFILES_LIST="$files_list" -DOUTFILE="$setup" "$root/packaging/windows/stellana.nsi"
echo "Windows build: $setup ($(du -h "$setup" | cut -f1)), $zip_file ($(du -h "$zip_file" | cut -f1))"
[ $run_tests = 1 ] || exit 0

# --- the tests under Wine, then the installer in a fresh Wine prefix ---------
# A failed test is run once more, its first failure left in the log: under
# Wine tst_mergewindow crashes about one run in ten (an access violation in
# escapeWritesNothing, with either SQLite build, never seen on Linux), which is
# still open; any other failure that repeats fails the run.
(cd "$build" && { QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j"$jobs" ||
  QT_QPA_PLATFORM=offscreen ctest --rerun-failed --output-on-failure; })
"$here/install-check.sh" "$setup" "$build/install-check"
