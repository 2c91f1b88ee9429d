# The libraries the Windows build needs, cross-built from Debian's source
# packages by scripts/windows.sh. Sourced, not run.
#
# LIBRARIES lists them in build order, one a line: the name, Debian's source
# package, then the names of the libraries it is built against. To add one,
# add its line here and a function build_<name> below; the function runs in an
# empty build folder with $src (the unpacked source), $prefix (where to
# install), $jobs and the prefixes of what it depends on in $prefixes.
# Its text is part of the cache key, so a change to a recipe rebuilds it (and
# whatever is built against it).
LIBRARIES=(
  "sqlite          sqlite3"
  "icu             icu"
  "qtbase          qt6-base          icu"
  "zlib            zlib"
  "libzip          libzip            zlib"
  "zxing           zxing-cpp"
  "qrencode        qrencode"
  "microhttpd      libmicrohttpd"
  "webp            libwebp"
  "qtimageformats  qt6-imageformats  qtbase webp"
)
# Only for the benchmarks (scripts/windows.sh --bench).
BENCH_LIBRARIES=(
  "benchmark       benchmark"
)

# A library with a CMake build, cross-compiled with our toolchain into
# $prefix; the arguments are its options. The cross-built libraries it
# depends on are found through the toolchain's root path.
cmake_library() {
  cmake -S "$src" -B . -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" "$@" > configure.log
  cmake --build . --parallel "$jobs" > build.log
  cmake --install . --strip > install.log
}

# SQLite as sqlite3.dll, from the amalgamation (made on the host, which has
# tclsh) with the compile-time options of Debian's own libsqlite3.
build_sqlite() {
  "$src/configure" --disable-tcl > configure.log
  make sqlite3.c sqlite3.h > make.log
  local defs=(-DSQLITE_SECURE_DELETE -DSQLITE_ENABLE_COLUMN_METADATA -DSQLITE_ENABLE_FTS3
    -DSQLITE_ENABLE_FTS3_PARENTHESIS -DSQLITE_ENABLE_RTREE=1 -DSQLITE_SOUNDEX=1
    -DSQLITE_ENABLE_UNLOCK_NOTIFY -DSQLITE_OMIT_LOOKASIDE=1 -DSQLITE_ENABLE_DBSTAT_VTAB
    -DSQLITE_ALLOW_ROWID_IN_VIEW -DSQLITE_ENABLE_UPDATE_DELETE_LIMIT=1
    -DSQLITE_ENABLE_LOAD_EXTENSION -DSQLITE_ENABLE_JSON1 -DSQLITE_LIKE_DOESNT_MATCH_BLOBS
    -DSQLITE_THREADSAFE=1 -DSQLITE_ENABLE_FTS3_TOKENIZER=1 -DSQLITE_USE_URI=1
    -DSQLITE_MAX_SCHEMA_RETRY=25 -DSQLITE_ENABLE_PREUPDATE_HOOK -DSQLITE_ENABLE_SESSION
    -DSQLITE_ENABLE_STMTVTAB -DSQLITE_MAX_VARIABLE_NUMBER=250000
    -DSQLITE_ENABLE_FTS5 -DSQLITE_ENABLE_MATH_FUNCTIONS) # what Debian's configure adds
  # One difference: memory-mapped reads by default (Debian's is none). Under
  # Wine every page read through ReadFile costs about three times Linux's
  # read(); mapped, a scan of 100,000 books takes 70 ms instead of 185 ms
  # (bench/README.md). Lookaside, which Debian omits, made no difference there.
  defs+=(-DSQLITE_DEFAULT_MMAP_SIZE=268435456)
  mkdir -p "$prefix/bin" "$prefix/lib/pkgconfig" "$prefix/include"
  x86_64-w64-mingw32-gcc-posix -O2 -fno-strict-aliasing "${defs[@]}" \
    -DSQLITE_API='__declspec(dllexport)' -shared sqlite3.c -o "$prefix/bin/sqlite3.dll" \
    -Wl,--out-implib,"$prefix/lib/libsqlite3.dll.a"
  x86_64-w64-mingw32-strip --strip-unneeded "$prefix/bin/sqlite3.dll"
  cp sqlite3.h sqlite3ext.h "$prefix/include/"
  local version
  version=$(sed -n 's/^#define SQLITE_VERSION *"\(.*\)"/\1/p' sqlite3.h)
  cat > "$prefix/lib/pkgconfig/sqlite3.pc" <<PC
prefix=$prefix
libdir=\${prefix}/lib
includedir=\${prefix}/include
Name: SQLite
Description: SQL database engine (mingw-w64 build)
Version: $version
Libs: -L\${libdir} -lsqlite3
Cflags: -I\${includedir}
PC
}

# ICU: a host build first (its tools make the data), then the mingw build.
# Qt's collation uses it: Windows' own (and Wine's) does not sort Russian
# the way the program must.
build_icu() {
  mkdir host cross
  (cd host && "$src/source/configure" --disable-tests --disable-samples --disable-extras \
     > configure.log && make -j"$jobs" > make.log)
  cd cross
  "$src/source/configure" --host=x86_64-w64-mingw32 --with-cross-build="$PWD/../host" \
    --prefix="$prefix" --disable-tests --disable-samples --disable-extras --disable-tools \
    CC=x86_64-w64-mingw32-gcc-posix CXX=x86_64-w64-mingw32-g++-posix > configure.log
  make -j"$jobs" > make.log
  make install > install.log
}

# Qt's base modules, shared and release, with the host's (Debian's) Qt tools.
# Debian's +dfsg source has no 3rdparty/wintab, hence no tablet events.
build_qtbase() {
  "$src/configure" -prefix "$prefix" -xplatform win32-g++ -qt-host-path /usr \
    -release -shared -opengl desktop -nomake examples -nomake tests \
    -no-dbus -icu -no-openssl -schannel \
    -qt-zlib -qt-pcre -qt-libpng -qt-libjpeg -qt-freetype -qt-harfbuzz -qt-doubleconversion \
    -no-feature-sql -no-feature-tabletevent -no-feature-androiddeployqt \
    -- -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
       -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
       -DICU_ROOT="$(prefix_of icu)" > configure.log
  cmake --build . --parallel "$jobs" > build.log
  cmake --install . > install.log
}

# zlib for libzip (Qt keeps its own copy inside), as a static library
# compiled here: its CMake build wants the win32/ folder Debian's source
# leaves out, and renames a file of the source.
build_zlib() {
  local unit
  for unit in adler32 compress crc32 deflate gzclose gzlib gzread gzwrite infback inffast \
              inflate inftrees trees uncompr zutil; do
    x86_64-w64-mingw32-gcc-posix -O2 -c "$src/$unit.c" -o "$unit.o"
  done
  mkdir -p "$prefix/lib/pkgconfig" "$prefix/include"
  x86_64-w64-mingw32-gcc-ar-posix rcs "$prefix/lib/libz.a" ./*.o
  cp "$src/zlib.h" "$src/zconf.h" "$prefix/include/"
  local version
  version=$(sed -n 's/^#define ZLIB_VERSION "\(.*\)"/\1/p' "$src/zlib.h")
  cat > "$prefix/lib/pkgconfig/zlib.pc" <<PC
prefix=$prefix
libdir=\${prefix}/lib
includedir=\${prefix}/include
Name: zlib
Description: zlib compression library (mingw-w64 build)
Version: $version
Libs: -L\${libdir} -lz
Cflags: -I\${includedir}
PC
}

# libzip, for the other programs' ZIP files: inflate only (zlib), and no
# cryptography library but Windows' own.
build_libzip() {
  cmake_library -DBUILD_TOOLS=OFF -DBUILD_REGRESS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_DOC=OFF \
    -DENABLE_BZIP2=OFF -DENABLE_LZMA=OFF -DENABLE_ZSTD=OFF -DENABLE_COMMONCRYPTO=OFF \
    -DENABLE_GNUTLS=OFF -DENABLE_MBEDTLS=OFF -DENABLE_OPENSSL=OFF
}

# zxing-cpp, the barcodes' reader and writer, linked in statically.
build_zxing() {
  cmake_library -DBUILD_SHARED_LIBS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_BLACKBOX_TESTS=OFF \
    -DBUILD_UNIT_TESTS=OFF -DBUILD_PYTHON_MODULE=OFF
}

# libqrencode, the phone page's QR code, linked in statically.
build_qrencode() {
  cmake_library -DBUILD_SHARED_LIBS=OFF -DWITH_TOOLS=OFF -DWITH_TESTS=OFF
}

# GNU libmicrohttpd, the phone's web server: plain HTTP on the local network.
build_microhttpd() {
  "$src/configure" --host=x86_64-w64-mingw32 --prefix="$prefix" --enable-shared --disable-static \
    --disable-https --disable-curl --disable-doc --disable-examples --disable-tools \
    CC=x86_64-w64-mingw32-gcc-posix > configure.log
  make -j"$jobs" > make.log
  make install-strip > install.log
}

# libwebp for Qt's WebP plugin: Debian's, with its security fixes (Qt's own
# copy in qt6-imageformats has not got them).
build_webp() {
  cmake_library -DBUILD_SHARED_LIBS=OFF -DWEBP_BUILD_ANIM_UTILS=OFF -DWEBP_BUILD_CWEBP=OFF \
    -DWEBP_BUILD_DWEBP=OFF -DWEBP_BUILD_GIF2WEBP=OFF -DWEBP_BUILD_IMG2WEBP=OFF \
    -DWEBP_BUILD_VWEBP=OFF -DWEBP_BUILD_WEBPINFO=OFF -DWEBP_BUILD_WEBPMUX=OFF \
    -DWEBP_BUILD_EXTRAS=OFF -DWEBP_BUILD_LIBWEBPMUX=ON
}

# Qt's image formats: only the WebP plugin, against Debian's libwebp (found
# as plain libraries: WebP's CMake package brings a Threads target that Qt's
# helpers cannot make global).
build_qtimageformats() {
  "$(prefix_of qtbase)/bin/qt-configure-module" "$src" -- -G Ninja -DCMAKE_DISABLE_FIND_PACKAGE_WebP=ON \
    -DQT_CHAINLOAD_TOOLCHAIN_FILE="$toolchain" -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    -DINPUT_webp=system \
    -DFEATURE_tiff=OFF -DFEATURE_jasper=OFF -DFEATURE_mng=OFF -DFEATURE_wbmp=OFF \
    -DFEATURE_tga=OFF -DFEATURE_icns=OFF -DFEATURE_webp=ON -DFEATURE_system_webp=ON > configure.log
  cmake --build . --parallel "$jobs" > build.log
  # Only the plugin: installing would write into qtbase's folder.
  mkdir -p "$prefix/plugins/imageformats"
  cp plugins/imageformats/qwebp.dll "$prefix/plugins/imageformats/"
  x86_64-w64-mingw32-strip --strip-unneeded "$prefix/plugins/imageformats/qwebp.dll"
}

# Google Benchmark, for the benchmarks under Wine, linked in statically (the
# version as Debian's rules give it: its source has no git history).
build_benchmark() {
  cmake_library -DGIT_VERSION=1.7.1 -DBUILD_SHARED_LIBS=OFF -DBENCHMARK_ENABLE_TESTING=OFF -DBENCHMARK_ENABLE_GTEST_TESTS=OFF \
    -DBENCHMARK_ENABLE_WERROR=OFF -DBENCHMARK_INSTALL_DOCS=OFF
}
