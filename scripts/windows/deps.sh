# Cross-builds Qt and the libraries Verindo links for x86_64 Windows (MinGW-w64, posix threads) from Debian's
# own source packages, into $PREFIX/qt and $PREFIX/deps. Sourced by scripts/windows.sh, which keys $PREFIX
# by a hash of this folder: change anything here and the next run builds them anew.
#
# Needs: PREFIX, WORK (scratch folder for sources and build trees), HERE (this folder), JOBS, LOGS.

QT_VERSION=6.4.2
TOOLCHAIN=$PREFIX/mingw-toolchain.cmake

write_toolchain() {
    mkdir -p "$PREFIX"
    cat > "$TOOLCHAIN" <<EOF
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER   x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER  x86_64-w64-mingw32-windres)
set(CMAKE_AR     /usr/bin/x86_64-w64-mingw32-ar CACHE FILEPATH "")
set(CMAKE_RANLIB /usr/bin/x86_64-w64-mingw32-ranlib CACHE FILEPATH "")
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32 $PREFIX/deps $PREFIX/qt)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)
set(ENV{PKG_CONFIG_LIBDIR} "$PREFIX/deps/lib/pkgconfig:$PREFIX/deps/share/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
EOF
}

# Source packages come from the archive this machine already uses: its deb entries, turned into deb-src
# ones in a list of our own, so that no address is written here and the system's apt state is left alone.
# The security suite serves no source packages; the release and its updates are kept.
fetch_sources() {
    local lists=$WORK/apt
    mkdir -p "$lists/lists/partial" "$WORK/src"
    for f in /etc/apt/sources.list.d/*.sources; do
        [[ -f $f ]] || continue
        awk 'BEGIN { RS = ""; ORS = "\n\n" } !/Suites:[^\n]*-security/' "$f"
    done | sed 's/^Types: deb$/Types: deb-src/' > "$lists/src.sources"
    if [[ -f /etc/apt/sources.list ]]; then
        grep -E '^deb ' /etc/apt/sources.list | grep -v -- '-security' | sed 's/^deb /deb-src /' \
            > "$lists/src.list" || true
    fi
    [[ -s $lists/src.sources || -s $lists/src.list ]] || { echo "windows: no apt sources to derive deb-src from"; return 1; }
    local apt=(apt-get -o Dir::Etc::SourceList=/dev/null -o "Dir::Etc::SourceParts=$lists"
               -o "Dir::State::Lists=$lists/lists")
    "${apt[@]}" update > "$LOGS/apt-source-update.log" 2>&1
    cd "$WORK/src"
    for p in qt6-base zlib bzip2 libzip pugixml poppler freetype nlohmann-json3; do
        "${apt[@]}" source --download-only "$p" > "$LOGS/source-$p.log" 2>&1
    done
    # One upstream tarball per package; Debian's patches are not needed for a Windows build.
    for t in qt6-base_*.orig.tar.* zlib_*.orig.tar.* bzip2_*.orig.tar.* libzip_*.orig.tar.* pugixml_*.orig.tar.* \
             poppler_*.orig.tar.* freetype_*.orig.tar.* nlohmann-json3_*.orig.tar.*; do
        tar xf "$t"
    done
    # Debian's dfsg zlib drops win32/, whose version resource zlib's CMake build compiles into the DLL.
    local zlib; zlib=$(echo zlib-*/)
    mkdir -p "$zlib/win32"
    printf '%s\n' '#include <winver.h>' '1 VERSIONINFO' 'FILEVERSION 1,2,13,0' 'BEGIN' 'END' > "$zlib/win32/zlib1.rc"
    patch -d "qtbase-everywhere-src-$QT_VERSION" -p1 < "$HERE/qt-mingw-tls.patch" > "$LOGS/qt-patch.log"
    cd - > /dev/null
}

build_qt() {
    # Debian's dfsg tarball has no wintab (tablet input); the host Qt of the same version provides moc, rcc, uic.
    cmake -G Ninja -S "$WORK/src/qtbase-everywhere-src-$QT_VERSION" -B "$WORK/build/qt" \
        -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$PREFIX/qt" \
        -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
        -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF \
        -DFEATURE_sql=OFF -DFEATURE_network=OFF -DFEATURE_dbus=OFF -DINPUT_opengl=no -DFEATURE_opengl=OFF \
        -DFEATURE_printsupport=OFF -DFEATURE_concurrent=OFF -DFEATURE_xml=OFF -DFEATURE_vulkan=OFF \
        -DFEATURE_icu=OFF -DFEATURE_zstd=OFF -DFEATURE_glib=OFF -DFEATURE_tabletevent=OFF \
        -DFEATURE_system_zlib=OFF -DFEATURE_system_pcre2=OFF -DFEATURE_system_harfbuzz=OFF \
        -DFEATURE_system_freetype=OFF -DFEATURE_system_jpeg=OFF -DFEATURE_system_doubleconversion=OFF \
        > "$LOGS/qt.log" 2>&1
    cmake --build "$WORK/build/qt" --parallel "$JOBS" >> "$LOGS/qt.log" 2>&1
    cmake --install "$WORK/build/qt" >> "$LOGS/qt.log" 2>&1
}

build_dep() { # name source-dir cmake-args...
    local name=$1 src=$2; shift 2
    cmake -G Ninja -S "$src" -B "$WORK/build/$name" -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_INSTALL_PREFIX="$PREFIX/deps" -DBUILD_SHARED_LIBS=ON "$@" > "$LOGS/dep-$name.log" 2>&1
    cmake --build "$WORK/build/$name" --parallel "$JOBS" >> "$LOGS/dep-$name.log" 2>&1
    cmake --install "$WORK/build/$name" >> "$LOGS/dep-$name.log" 2>&1
}

# A few C files into a static library of the dependency prefix.
static_lib() { # name header-to-install sources...
    local name=$1 header=$2; shift 2
    mkdir -p "$WORK/build/$name" "$PREFIX/deps/include" "$PREFIX/deps/lib"
    for c in "$@"; do
        x86_64-w64-mingw32-gcc-posix -O2 -c "$c" -o "$WORK/build/$name/$(basename "$c" .c).o"
    done
    x86_64-w64-mingw32-ar rcs "$PREFIX/deps/lib/lib$name.a" "$WORK/build/$name"/*.o
    cp "$header" "$PREFIX/deps/include/"
}

build_deps() {
    local s=$WORK/src
    build_dep zlib "$(echo "$s"/zlib-*/)"
    # MinGW-w64 has no iconv and Debian ships no Windows one; poppler-cpp converts only between UTF-8 and
    # UTF-16 with it, which the small one here does. Verindo itself decodes through the Windows API.
    static_lib iconv "$HERE/iconv.h" "$HERE/iconv.c"
    # bzip2 has no CMake build; libzip links it statically (the zip-bomb fixtures use bzip2 entries).
    local bz; bz=$(echo "$s"/bzip2-*/)
    static_lib bz2 "$bz/bzlib.h" "$bz"/{blocksort,huffman,crctable,randtable,compress,decompress,bzlib}.c
    build_dep freetype "$(echo "$s"/freetype-*/)" -DFT_DISABLE_ZLIB=TRUE -DFT_DISABLE_BZIP2=TRUE \
        -DFT_DISABLE_PNG=TRUE -DFT_DISABLE_HARFBUZZ=TRUE -DFT_DISABLE_BROTLI=TRUE
    build_dep libzip "$(echo "$s"/libzip-*/)" -DENABLE_COMMONCRYPTO=OFF -DENABLE_GNUTLS=OFF \
        -DENABLE_MBEDTLS=OFF -DENABLE_OPENSSL=OFF -DENABLE_WINDOWS_CRYPTO=OFF -DENABLE_BZIP2=ON \
        -DBZIP2_INCLUDE_DIR="$PREFIX/deps/include" -DBZIP2_LIBRARY_RELEASE="$PREFIX/deps/lib/libbz2.a" \
        -DENABLE_LZMA=OFF -DENABLE_ZSTD=OFF -DBUILD_TOOLS=OFF -DBUILD_REGRESS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_DOC=OFF
    build_dep pugixml "$(echo "$s"/pugixml-*/)" -DPUGIXML_BUILD_TESTS=OFF
    build_dep json "$(echo "$s"/json-*/)" -DJSON_BuildTests=OFF -DJSON_Install=ON
    build_dep poppler "$(echo "$s"/poppler-*/)" -DENABLE_UTILS=OFF -DENABLE_CPP=ON -DENABLE_GLIB=OFF \
        -DENABLE_GOBJECT_INTROSPECTION=OFF -DENABLE_QT5=OFF -DENABLE_QT6=OFF -DENABLE_BOOST=OFF \
        -DCMAKE_DISABLE_FIND_PACKAGE_Boost=ON -DENABLE_LIBCURL=OFF -DENABLE_LIBOPENJPEG=none -DENABLE_CMS=none \
        -DENABLE_DCTDECODER=unmaintained -DWITH_JPEG=OFF -DWITH_PNG=OFF -DWITH_TIFF=OFF -DWITH_NSS3=OFF \
        -DWITH_Cairo=OFF -DBUILD_GTK_TESTS=OFF -DBUILD_QT5_TESTS=OFF -DBUILD_QT6_TESTS=OFF \
        -DBUILD_CPP_TESTS=OFF -DBUILD_MANUAL_TESTS=OFF -DRUN_GPERF_IF_PRESENT=OFF \
        -DICONV_INCLUDE_DIR="$PREFIX/deps/include" -DICONV_LIBRARIES="$PREFIX/deps/lib/libiconv.a"
}
