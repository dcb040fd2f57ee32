#!/usr/bin/env bash
# Cross-builds, from Debian's source packages, every library the Windows build links, into a
# cache folder outside the checkout:
#   packaging/windows/deps.sh            build what is missing, print the prefix
#   packaging/windows/deps.sh --prefix   print the prefix only (nothing is built)
#   packaging/windows/deps.sh --ready    exit 0 when every library is built and current
# Each library carries a stamp of its source version and of the commands that built it, so
# a second run builds nothing and a changed recipe rebuilds only that library.
# TALLYPORT_WINDOWS_CACHE (default /var/cache/tallyport-windows, or ~/.cache/... when that is
# not writable) and TALLYPORT_WINDOWS_JOBS (default: cores, at most 8) tune it.
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
ROOT=$(cd "$HERE/../.." && pwd)

TRIPLET=x86_64-w64-mingw32
CC_W="$TRIPLET-gcc-posix"
CXX_W="$TRIPLET-g++-posix"
OPT_FLAGS="-O2"

default_cache() {
  if mkdir -p /var/cache/tallyport-windows 2>/dev/null && [ -w /var/cache/tallyport-windows ]; then
    echo /var/cache/tallyport-windows
  else
    echo "${XDG_CACHE_HOME:-$HOME/.cache}/tallyport-windows"
  fi
}
CACHE=${TALLYPORT_WINDOWS_CACHE:-$(default_cache)}
JOBS=${TALLYPORT_WINDOWS_JOBS:-$(n=$(nproc 2>/dev/null || echo 2); [ "$n" -gt 8 ] && n=8; echo "$n")}

# The prefix is keyed by the compiler, the toolchain file and the flags every library shares.
TOOLCHAIN_SRC="$ROOT/cmake/mingw-w64-x86_64-posix.cmake"
prefix_key() {
  { "$CXX_W" --version | head -n 1; dpkg-query -W -f='${Version}\n' mingw-w64-x86-64-dev g++-mingw-w64-x86-64-posix
    cat "$TOOLCHAIN_SRC"; echo "$OPT_FLAGS"; } | sha1sum | cut -c1-12
}
PREFIX="$CACHE/prefix-$(prefix_key)"
if [ "${1:-}" = "--prefix" ]; then echo "$PREFIX"; exit 0; fi

SRC="$CACHE/src"
WORK="$CACHE/work"
LOGS="$CACHE/logs"
mkdir -p "$PREFIX/.stamps" "$SRC" "$WORK" "$LOGS"
# The libraries are built with a copy kept beside them: Qt's own toolchain file points at it.
TOOLCHAIN="$PREFIX/share/tallyport/mingw-w64-x86_64-posix.cmake"
mkdir -p "$(dirname "$TOOLCHAIN")"
cp "$TOOLCHAIN_SRC" "$TOOLCHAIN"
export TALLYPORT_WINDOWS_DEPS="$PREFIX"

source_version() {  # newest version of a Debian source package the apt sources offer
  apt-cache showsrc "$1" 2>/dev/null | awk '/^Version:/ {print $2}' | sort -V | tail -n 1
}

fetch_source() {  # PACKAGE -> prints the unpacked, patched source folder
  local pkg=$1 ver dir
  ver=$(source_version "$pkg")
  [ -n "$ver" ] || { echo "No source package $pkg: are the deb-src lines enabled?" >&2; return 1; }
  dir="$SRC/$pkg-${ver//:/_}"
  if [ ! -f "$dir/.fetched" ]; then
    rm -rf "$dir"; mkdir -p "$dir"
    (cd "$dir" && apt-get source -qq "$pkg=$ver" >/dev/null 2>"$dir/fetch.log")
    touch "$dir/.fetched"
  fi
  find "$dir" -mindepth 1 -maxdepth 1 -type d | head -n 1
}

cmake_cross() {  # SOURCE BUILD [options...]: configure, build and install a CMake project
  local src=$1 build=$2; shift 2
  rm -rf "$build"
  cmake -S "$src" -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" \
    -DTALLYPORT_WINDOWS_DEPS="$PREFIX" -DCMAKE_PREFIX_PATH="$PREFIX" \
    -DCMAKE_INSTALL_PREFIX="$PREFIX" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_C_FLAGS_RELEASE="$OPT_FLAGS -DNDEBUG" -DCMAKE_CXX_FLAGS_RELEASE="$OPT_FLAGS -DNDEBUG" \
    -DBUILD_SHARED_LIBS=OFF "$@"
  cmake --build "$build" -j "$ICU_JOBS"
  cmake --install "$build"
}

write_pc() {  # NAME VERSION CFLAGS LIBS [LIBS.PRIVATE]
  cat > "$PREFIX/lib/pkgconfig/$1.pc" <<EOF
prefix=$PREFIX
libdir=\${prefix}/lib
includedir=\${prefix}/include

Name: $1
Description: $1 for Windows
Version: $2
Cflags: $3
Libs: $4
Libs.private: ${5:-}
EOF
}

# --- the libraries -----------------------------------------------------------------------

# Debian's own MinGW build of zlib; only the static library is copied, so that nothing
# links the DLL by accident.
build_zlib() {
  local sys=/usr/$TRIPLET
  mkdir -p "$PREFIX/include" "$PREFIX/lib/pkgconfig"
  cp "$sys/include/zlib.h" "$sys/include/zconf.h" "$PREFIX/include/"
  cp "$sys/lib/libz.a" "$PREFIX/lib/"
  write_pc zlib "$(dpkg-query -W -f='${Version}' libz-mingw-w64-dev)" "-I\${includedir}" "-L\${libdir} -lz"
}
version_zlib() { dpkg-query -W -f='${Version}' libz-mingw-w64-dev; }

# minizip, with the Win32 file functions that open wide-character paths.
build_minizip() {
  local src build
  src=$(fetch_source minizip)
  build="$WORK/minizip"; rm -rf "$build"; mkdir -p "$build"
  local objs=()
  for f in ioapi unzip zip iowin32 mztools; do
    "$CC_W" $OPT_FLAGS -I"$PREFIX/include" -c "$src/$f.c" -o "$build/$f.o"
    objs+=("$build/$f.o")
  done
  rm -f "$PREFIX/lib/libminizip.a"
  "$TRIPLET-ar" rcs "$PREFIX/lib/libminizip.a" "${objs[@]}"
  mkdir -p "$PREFIX/include/minizip"
  cp "$src"/{ioapi,unzip,zip,iowin32,mztools,crypt}.h "$PREFIX/include/minizip/"
  write_pc minizip "$(source_version minizip)" "-I\${includedir}/minizip -I\${includedir}" \
    "-L\${libdir} -lminizip -lz"
}
version_minizip() { source_version minizip; }

# ISA-L's inflate and CRC only, with nasm: upstream's plain makefile has a MinGW mode, where its
# configure script would insist on yasm.
build_isal() {
  local src build
  src=$(fetch_source libisal)
  build="$WORK/isal"; rm -rf "$build"; cp -r "$src" "$build"
  make -C "$build" -f Makefile.unx arch=mingw host_cpu=x86_64 AS=nasm CC="$CC_W" \
    AR="$TRIPLET-ar" units="crc igzip" -j "$ICU_JOBS" lib
  mkdir -p "$PREFIX/include/isa-l" "$PREFIX/lib/pkgconfig"
  cp "$build"/include/{crc.h,igzip_lib.h,types.h} "$PREFIX/include/isa-l/"
  cp "$build/bin/isa-l.a" "$PREFIX/lib/libisal.a"
  write_pc libisal "$(source_version libisal)" "-I\${includedir}" "-L\${libdir} -lisal"
}
version_isal() { source_version libisal; }

build_pugixml() {
  cmake_cross "$(fetch_source pugixml)" "$WORK/pugixml" -DPUGIXML_BUILD_TESTS=OFF
}
version_pugixml() { source_version pugixml; }

# libxlsxwriter hides _WIN32 from its packager under MinGW, which opens UTF-8 names as ANSI
# (café.xlsx becomes cafÃ©.xlsx, a non-ASCII folder fails): those lines are removed.
build_libxlsxwriter() {
  local src
  src=$(fetch_source libxlsxwriter)
  sed -i '/^#ifdef __MINGW32__$/{N;/\n#undef _WIN32$/{N;/\n#endif$/d}}' "$src/src/packager.c"
  if grep -q '#undef _WIN32' "$src/src/packager.c"; then
    echo "libxlsxwriter: could not remove '#undef _WIN32' from packager.c" >&2; return 1
  fi
  cmake_cross "$src" "$WORK/libxlsxwriter" -DUSE_SYSTEM_MINIZIP=ON -DBUILD_TESTS=OFF \
    -DBUILD_EXAMPLES=OFF -DUSE_STATIC_MSVC_RUNTIME=OFF
  write_pc xlsxwriter "$(source_version libxlsxwriter)" "-I\${includedir}" \
    "-L\${libdir} -lxlsxwriter -lminizip -lz"
}
version_libxlsxwriter() { source_version libxlsxwriter; }

# ICU: a host build supplies the tools that build the data for the Windows one. Both programs
# load the one ICU (DLLs), whose data holds only the alias table and the converters of the code
# pages that Excel writes into an Excel 95 workbook, by the names the workbook reader opens them
# (case mapping and character properties are built into the library itself).
build_icu() {
  local src host cross
  src=$(fetch_source icu)/source
  host="$WORK/icu-host"; cross="$WORK/icu-cross"
  rm -rf "$host" "$cross"; mkdir -p "$host" "$cross"
  (cd "$host" && "$src/configure" --disable-tests --disable-samples --disable-extras >/dev/null &&
    make -j "$ICU_JOBS" >/dev/null)

  local converters=(
    ibm-437 ibm-720 ibm-737 ibm-775 ibm-850 ibm-852 ibm-855 ibm-857 ibm-858 ibm-860 ibm-861
    ibm-862 ibm-863 ibm-864 ibm-865 ibm-866 ibm-869
    windows-874 windows-932 windows-936 windows-949 windows-950 windows-1250 windows-1251
    windows-1252 windows-1253 windows-1254 windows-1255 windows-1256 windows-1257 windows-1258
    windows-1361 macintosh windows-10000 windows-10001 windows-10004 windows-10005 windows-10006
    windows-10007 windows-10010 windows-10017 windows-10021 windows-10029 windows-10079
    windows-10081 windows-10082)
  # The host's ICU names the data file behind each name; a name it lacks is not read anyway.
  cat > "$host/converter_files.c" <<'EOF'
#include <stdio.h>
#include <unicode/ucnv.h>
int main(int argc, char** argv) {
  for (int i = 1; i < argc; i++) {
    UErrorCode status = U_ZERO_ERROR;
    UConverter* converter = ucnv_open(argv[i], &status);
    if (U_FAILURE(status)) continue;
    printf("%s.cnv\n", ucnv_getName(converter, &status));
    ucnv_close(converter);
  }
  return 0;
}
EOF
  cc -I"$src/common" "$host/converter_files.c" -L"$host/lib" -licuuc -licudata -o "$host/converter_files"
  local dat full_list keep_list remove_list
  dat=$(ls "$src"/data/in/icudt*l.dat)
  full_list="$host/data-all.txt"; keep_list="$host/data-keep.txt"; remove_list="$host/data-remove.txt"
  { echo cnvalias.icu; LD_LIBRARY_PATH="$host/lib" "$host/converter_files" "${converters[@]}"; } |
    sort -u > "$keep_list"
  LD_LIBRARY_PATH="$host/lib" "$host/bin/icupkg" -l "$dat" | sort > "$full_list"
  # Some converters extend the table of another: icupkg names what they need, which stays too.
  local tries missing
  for tries in 1 2 3 4; do
    comm -23 "$full_list" "$keep_list" > "$remove_list"
    missing=$(LD_LIBRARY_PATH="$host/lib" "$host/bin/icupkg" -r "$remove_list" "$dat" \
      "$host/$(basename "$dat")" 2>&1 | sed -n 's/.* depends on missing item \(.*\)$/\1/p' || true)
    [ -z "$missing" ] && break
    { cat "$keep_list"; echo "$missing"; } | sort -u > "$keep_list.new"
    mv "$keep_list.new" "$keep_list"
  done
  if [ "$(LD_LIBRARY_PATH="$host/lib" "$host/bin/icupkg" -l "$host/$(basename "$dat")" | grep -c '\.cnv$')" -lt 30 ]; then
    echo "ICU's filtered data lacks the converters" >&2; return 1
  fi

  rm -rf "$PREFIX"/lib/libicu* "$PREFIX"/lib/libsicu* "$PREFIX"/lib/icu "$PREFIX"/bin/*icu* \
    "$PREFIX"/include/unicode "$PREFIX"/lib/pkgconfig/icu-*.pc
  (cd "$cross" && CFLAGS="$OPT_FLAGS" CXXFLAGS="$OPT_FLAGS" CC="$CC_W" CXX="$CXX_W" \
    "$src/configure" --host=$TRIPLET --with-cross-build="$host" --prefix="$PREFIX" \
      --enable-shared --disable-static --disable-tests --disable-samples --disable-extras \
      --disable-tools --disable-icuio --disable-layoutex >/dev/null &&
    make -j "$ICU_JOBS" ICUDATA_SOURCE_ARCHIVE="$host/$(basename "$dat")" >/dev/null &&
    make install ICUDATA_SOURCE_ARCHIVE="$host/$(basename "$dat")" >/dev/null)
  local v; v=$(source_version icu)
  write_pc icu-uc "$v" "-I\${includedir}" "-L\${libdir} -licuuc"
  write_pc icu-i18n "$v" "-I\${includedir}" "-L\${libdir} -licuin -licuuc"
}
version_icu() { source_version icu; }

build_nlohmann_json() {
  cmake_cross "$(fetch_source nlohmann-json3)" "$WORK/nlohmann-json" -DJSON_BuildTests=OFF \
    -DJSON_Install=ON
}
version_nlohmann_json() { source_version nlohmann-json3; }

# HTTPS through Windows' own TLS (Schannel) and certificate store.
build_curl() {
  cmake_cross "$(fetch_source curl)" "$WORK/curl" -DCURL_USE_SCHANNEL=ON -DCURL_USE_OPENSSL=OFF \
    -DBUILD_CURL_EXE=OFF -DBUILD_TESTING=OFF -DCURL_USE_LIBSSH2=OFF -DUSE_LIBIDN2=OFF \
    -DCURL_BROTLI=OFF -DCURL_ZSTD=OFF -DUSE_NGHTTP2=OFF -DCURL_DISABLE_LDAP=ON \
    -DCURL_STATICLIB=ON -DENABLE_MANUAL=OFF -DCURL_CA_PATH=none -DCURL_CA_BUNDLE=none
}
version_curl() { source_version curl; }

build_googletest() {
  cmake_cross "$(fetch_source googletest)" "$WORK/googletest" -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON
}
version_googletest() { source_version googletest; }

# SQLite as one amalgamated file, compiled straight into a static library.
build_sqlite3() {
  local src build
  src=$(fetch_source sqlite3)
  build="$WORK/sqlite3"; rm -rf "$build"; mkdir -p "$build"
  if [ -f "$src/sqlite3.c" ]; then
    cp "$src/sqlite3.c" "$src/sqlite3.h" "$build/"
  else
    # The full source tree: its own build makes the amalgamation (with tclsh).
    (cd "$build" && "$src/configure" --disable-tcl >/dev/null && make sqlite3.c >/dev/null)
  fi
  "$CC_W" $OPT_FLAGS -DSQLITE_THREADSAFE=1 -DSQLITE_DEFAULT_FOREIGN_KEYS=1 -DSQLITE_DQS=0 \
    -c "$build/sqlite3.c" -o "$build/sqlite3.o"
  rm -f "$PREFIX/lib/libsqlite3.a"
  "$TRIPLET-ar" rcs "$PREFIX/lib/libsqlite3.a" "$build/sqlite3.o"
  cp "$build/sqlite3.h" "$PREFIX/include/"
  write_pc sqlite3 "$(source_version sqlite3)" "-I\${includedir}" "-L\${libdir} -lsqlite3"
}
version_sqlite3() { source_version sqlite3; }

# Qt: the modules and plugins the program uses, as DLLs; the host's Qt of the same version
# supplies moc, rcc and uic. Under OpenGL off, dynamic GL goes too; Debian's tarball has no
# wintab, hence no tablet events.
build_qtbase() {
  local src
  src=$(fetch_source qt6-base)
  local build="$WORK/qtbase"
  rm -rf "$build"
  cmake -S "$src" -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" \
    -DTALLYPORT_WINDOWS_DEPS="$PREFIX" -DCMAKE_INSTALL_PREFIX="$PREFIX/qt" \
    -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=ON \
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF \
    -DFEATURE_sql=OFF -DFEATURE_network=OFF -DFEATURE_dbus=OFF -DFEATURE_opengl=OFF \
    -DFEATURE_dynamicgl=OFF -DFEATURE_tabletevent=OFF -DFEATURE_printsupport=OFF \
    -DFEATURE_concurrent=OFF -DFEATURE_xml=OFF -DFEATURE_vulkan=OFF -DFEATURE_icu=OFF \
    -DFEATURE_system_pcre2=OFF -DFEATURE_system_harfbuzz=OFF -DFEATURE_system_png=OFF \
    -DFEATURE_system_freetype=OFF -DFEATURE_system_jpeg=OFF -DFEATURE_system_zlib=OFF \
    -DFEATURE_system_doubleconversion=OFF -DFEATURE_zstd=OFF -DFEATURE_brotli=OFF \
    -DFEATURE_sql_odbc=OFF -DFEATURE_sql_sqlite=OFF
  cmake --build "$build" -j "$QT_JOBS"
  cmake --install "$build"
  rm -rf "$build"
}
version_qtbase() { source_version qt6-base; }

LIBS=(zlib minizip isal pugixml libxlsxwriter nlohmann_json curl googletest sqlite3 icu qtbase)

stamp_of() {  # what a library's stamp must say for it to count as built
  echo "$("version_$1") $(declare -f "build_$1" cmake_cross write_pc | sha1sum | cut -c1-12)"
}

build_one() {  # LIBRARY: build it unless its stamp matches; the log goes to $LOGS
  local lib=$1 want
  want=$(stamp_of "$lib")
  if [ "$(cat "$PREFIX/.stamps/$lib" 2>/dev/null)" = "$want" ]; then return 0; fi
  echo "== building $lib ($want) for Windows; log: $LOGS/$lib.log" >&2
  local start=$SECONDS
  rm -f "$PREFIX/.stamps/$lib"
  # Not in a condition: there bash would ignore set -e inside the recipe.
  local status=0
  set +e
  (set -e; "build_$lib") >"$LOGS/$lib.log" 2>&1
  status=$?
  set -e
  if [ $status -ne 0 ]; then
    echo "== $lib failed; the end of $LOGS/$lib.log:" >&2
    tail -n 30 "$LOGS/$lib.log" >&2
    echo "$lib" >> "$FAILED"
    return 0
  fi
  echo "$want" > "$PREFIX/.stamps/$lib"
  echo "== $lib built in $((SECONDS - start)) s" >&2
}

# Qt takes most of the time: it builds beside the others, with most of the jobs.
QT_JOBS=$(( JOBS > 2 ? JOBS * 5 / 8 : 1 ))
ICU_JOBS=$(( JOBS - QT_JOBS > 0 ? JOBS - QT_JOBS : 1 ))
if [ "${1:-}" = "--ready" ]; then
  for lib in "${LIBS[@]}"; do
    [ "$(cat "$PREFIX/.stamps/$lib" 2>/dev/null)" = "$(stamp_of "$lib")" ] || exit 1
  done
  exit 0
fi

only=("$@")
[ ${#only[@]} -eq 0 ] && only=("${LIBS[@]}")
start=$SECONDS
FAILED="$WORK/failed.$$"
rm -f "$FAILED"
qt_pid=""
others=()
for lib in "${only[@]}"; do
  [ "$lib" = qtbase ] && continue
  [ "$(cat "$PREFIX/.stamps/$lib" 2>/dev/null)" = "$(stamp_of "$lib")" ] || others+=("$lib")
done
[ ${#others[@]} -eq 0 ] && QT_JOBS=$JOBS
for lib in "${only[@]}"; do
  if [ "$lib" = qtbase ]; then build_one qtbase & qt_pid=$!; fi
done
for lib in "${others[@]}"; do build_one "$lib"; done
[ -n "$qt_pid" ] && wait "$qt_pid"
if [ -f "$FAILED" ]; then
  echo "== not built: $(tr '\n' ' ' < "$FAILED")" >&2
  rm -f "$FAILED"
  exit 1
fi
[ $((SECONDS - start)) -gt 5 ] && echo "== Windows libraries ready in $((SECONDS - start)) s ($JOBS jobs): $PREFIX" >&2
echo "$PREFIX"
