#!/usr/bin/env bash
# Cross-builds, once, the libraries the Windows program links with, from Debian's own source
# packages, into a cache folder named after their versions. Later runs find the folder and do
# nothing. Sourced by build.sh and test.sh for windows_cache_dir; run by build.sh.
#
# The sources come through a private apt setup (a deb-src copy of this machine's own Debian
# entry, its own state and cache folders): the system's apt configuration is left as it is.

windows_here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
windows_root=$(cd "$windows_here/../.." && pwd)
windows_toolchain="$windows_root/cmake/mingw-w64-x86_64.cmake"

# Qt must be the host's version: Debian's moc, uic and rcc build the Windows program.
windows_qt_version=$(dpkg-query -W -f='${Version}' qt6-base-dev 2>/dev/null || echo 6.4.2+dfsg-10)
windows_sources=(
    "qt6-base=$windows_qt_version"
    "zlib=1:1.2.13.dfsg-1"
    "libzip=1.7.3-1"
    "libxlsxwriter=1.1.4-2"
    "sqlite3=3.40.1-2+deb12u2"
)
# The recipe's own revision: bump it when the way the libraries are built changes.
windows_recipe=1
# A team's price history server: libpq, with OpenSSL for sslmode=require, and Qt's PostgreSQL
# driver. Built into the same folder after the rest (a folder built before they were added
# keeps what it has and gains them); postgres.txt, written last, marks them done and names
# the versions (those of Debian 12's own release, as for the libraries above).
windows_postgres_sources=(
    "openssl=3.0.20-1~deb12u2"
    "postgresql-15=15.18-0+deb12u1"
)

windows_cache_dir() {
    local versions="r$windows_recipe"
    local s
    for s in "${windows_sources[@]}"; do
        versions+="-${s%%=*}_${s#*=}"
    done
    versions=${versions//:/.}
    versions=${versions//+/.}
    echo "${XDG_CACHE_HOME:-$HOME/.cache}/ofertix/windows-$versions"
}

windows_fetch_sources() { # WORK PACKAGE=VERSION...
    local work=$1
    shift
    local apt="$work/apt"
    mkdir -p "$apt/etc/sources.list.d" "$apt/etc/apt.conf.d" "$apt/etc/preferences.d" \
        "$apt/state/lists/partial" "$apt/cache/archives/partial" "$work/src"
    : >"$apt/etc/sources.list"
    local f
    for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
        [[ -f $f ]] && sed -n 's/^deb \(.*debian\.org.*\)/deb-src \1/p' "$f"
    done >>"$apt/etc/sources.list"
    for f in /etc/apt/sources.list.d/*.sources; do
        [[ -f $f ]] && sed 's/^Types: deb$/Types: deb-src/' "$f" \
            >"$apt/etc/sources.list.d/$(basename "$f")"
    done
    local options=(
        -o "Dir::Etc=$apt/etc" -o "Dir::Etc::SourceList=$apt/etc/sources.list"
        -o "Dir::Etc::SourceParts=$apt/etc/sources.list.d" -o "Dir::Etc::Parts=$apt/etc/apt.conf.d"
        -o "Dir::Etc::PreferencesParts=$apt/etc/preferences.d" -o "Dir::State=$apt/state"
        -o "Dir::Cache=$apt/cache" -o Debug::NoLocking=1 -o APT::Sandbox::User=root -qq
    )
    apt-get "${options[@]}" update
    (cd "$work/src" && apt-get "${options[@]}" source "$@")
}

windows_build_libraries() {
    local prefix=$1
    local jobs=${WINDOWS_JOBS:-$(nproc)}
    local work
    work=$(mktemp -d "${TMPDIR:-/tmp}/ofertix-windows-libs.XXXXXX")
    echo "Building the Windows libraries into $prefix (sources in $work; about 40 minutes on two cores)"
    windows_fetch_sources "$work" "${windows_sources[@]}"
    local src="$work/src"
    local common=(-G Ninja -DCMAKE_BUILD_TYPE=Release "-DCMAKE_TOOLCHAIN_FILE=$windows_toolchain"
        "-DOFERTIX_WINDOWS_PREFIX=$prefix" "-DCMAKE_INSTALL_PREFIX=$prefix")

    # zlib: one DLL shared by libzip and libxlsxwriter.
    # Debian's source leaves out zlib's win32 folder (its resource file), so no CMake here.
    mkdir -p "$prefix/include" "$prefix/lib" "$prefix/bin"
    local zlib_src
    zlib_src=$(echo "$src"/zlib-*/)
    x86_64-w64-mingw32-gcc-posix -O2 -shared -o "$prefix/bin/zlib1.dll" \
        "$zlib_src"/{adler32,compress,crc32,deflate,gzclose,gzlib,gzread,gzwrite,infback,inffast,inflate,inftrees,trees,uncompr,zutil}.c \
        -Wl,--out-implib,"$prefix/lib/libz.dll.a"
    cp "$zlib_src"/zlib.h "$zlib_src"/zconf.h "$prefix/include/"

    # SQLite with FTS5 (the price history's similar descriptions), as Qt's SQLite driver loads it.
    # The amalgamation is generated on this machine, then compiled for Windows.
    local sqlite_src
    sqlite_src=$(echo "$src"/sqlite3-*/)
    mkdir -p "$work/b-sqlite-host"
    (cd "$work/b-sqlite-host" && "$sqlite_src/configure" --disable-tcl >/dev/null && make -j "$jobs" sqlite3.c >/dev/null)
    mkdir -p "$prefix/include" "$prefix/lib" "$prefix/bin"
    cp "$work/b-sqlite-host/sqlite3.h" "$work/b-sqlite-host/sqlite3ext.h" "$prefix/include/"
    x86_64-w64-mingw32-gcc-posix -O2 -shared -DSQLITE_ENABLE_FTS5 -DSQLITE_ENABLE_COLUMN_METADATA \
        -DSQLITE_THREADSAFE=1 -DSQLITE_API='__declspec(dllexport)' \
        -o "$prefix/bin/libsqlite3-0.dll" "$work/b-sqlite-host/sqlite3.c" \
        -Wl,--out-implib,"$prefix/lib/libsqlite3.dll.a"

    # libzip reads the spreadsheets; only what the program uses.
    cmake -S "$src"/libzip-*/ -B "$work/b-libzip" "${common[@]}" -DBUILD_TOOLS=OFF \
        -DBUILD_REGRESS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_DOC=OFF -DENABLE_BZIP2=OFF \
        -DENABLE_LZMA=OFF -DENABLE_ZSTD=OFF -DENABLE_GNUTLS=OFF -DENABLE_MBEDTLS=OFF \
        -DENABLE_OPENSSL=OFF -DENABLE_COMMONCRYPTO=OFF -DENABLE_WINDOWS_CRYPTO=ON
    cmake --build "$work/b-libzip" -j "$jobs" --target install

    # libxlsxwriter writes them.
    cmake -S "$src"/libxlsxwriter-*/ -B "$work/b-xlsxwriter" "${common[@]}" -DBUILD_SHARED_LIBS=ON \
        -DBUILD_TESTS=OFF -DBUILD_EXAMPLES=OFF
    cmake --build "$work/b-xlsxwriter" -j "$jobs" --target install

    # Qt: Core, Gui, Widgets, Print Support, SQL (SQLite), Concurrent and Test. Debian's source
    # leaves out the Wacom header (tablet events off); the Windows platform plugin of 6.4.2 needs
    # OpenGL on (dynamic OpenGL, loaded only if a window asks for it).
    cmake -S "$src"/qt6-base-*/ -B "$work/b-qt" "${common[@]}" \
        -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
        -DBUILD_SHARED_LIBS=ON -DFEATURE_network=OFF -DFEATURE_dbus=OFF \
        -DFEATURE_tabletevent=OFF -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF \
        -DFEATURE_sql_sqlite=ON -DFEATURE_system_sqlite=ON -DFEATURE_system_zlib=ON \
        -DFEATURE_sql_psql=OFF "${windows_unused_sql_drivers[@]}"
    cmake --build "$work/b-qt" -j "$jobs"
    cmake --install "$work/b-qt"

    printf '%s\n' "${windows_sources[@]}" >"$prefix/versions.txt"
    rm -rf "$work"
}

# Qt's database drivers the program does not use, left out of both Qt builds.
windows_unused_sql_drivers=(-DFEATURE_sql_odbc=OFF -DFEATURE_sql_mysql=OFF -DFEATURE_sql_ibase=OFF
    -DFEATURE_sql_oci=OFF -DFEATURE_sql_db2=OFF)

windows_postgres_built() {
    [[ -f $1/postgres.txt ]] &&
        [[ $(cat "$1/postgres.txt") == "$(printf '%s\n' "${windows_postgres_sources[@]}")" ]]
}

# OpenSSL's libraries, libpq, and Qt's PostgreSQL driver built against the Qt of PREFIX.
windows_build_postgres() {
    local prefix=$1
    local jobs=${WINDOWS_JOBS:-$(nproc)}
    local mingw=x86_64-w64-mingw32
    local work
    work=$(mktemp -d "${TMPDIR:-/tmp}/ofertix-windows-pg.XXXXXX")
    echo "Building OpenSSL, libpq and Qt's PostgreSQL driver for Windows into $prefix (about 15 minutes on two cores)"
    # Qt's sources again, for its PostgreSQL driver.
    windows_fetch_sources "$work" "${windows_postgres_sources[@]}" "qt6-base=$windows_qt_version"
    local src="$work/src"

    # OpenSSL: its two DLLs and what building against them needs, no programs.
    (cd "$src"/openssl-*/ &&
        ./Configure mingw64 --cross-compile-prefix=$mingw- "CC=gcc-posix" shared no-tests \
            "--prefix=$prefix" --libdir=lib >/dev/null &&
        make -j "$jobs" build_libs >/dev/null &&
        make install_dev install_runtime_libs >/dev/null)

    # libpq, with OpenSSL; the server is not built.
    local pg_src
    pg_src=$(echo "$src"/postgresql-15-*/)
    mkdir -p "$work/b-pg"
    (cd "$work/b-pg" &&
        "$pg_src/configure" --host=$mingw "CC=$mingw-gcc-posix" --with-ssl=openssl \
            --without-readline --without-zlib --without-icu --without-llvm "--prefix=$prefix" \
            "CPPFLAGS=-I$prefix/include" "LDFLAGS=-L$prefix/lib" >/dev/null &&
        make -C src/include -j "$jobs" >/dev/null &&
        make -C src/common -j "$jobs" >/dev/null &&
        make -C src/port -j "$jobs" >/dev/null &&
        make -C src/interfaces/libpq -j "$jobs" >/dev/null &&
        make -C src/include install >/dev/null &&
        make -C src/interfaces/libpq install >/dev/null)

    # Qt's PostgreSQL driver, from the same Qt sources, built alone against the installed Qt.
    "$prefix/bin/qt-cmake" -S "$(echo "$src"/qt6-base-*/)src/plugins/sqldrivers" \
        -B "$work/b-psql" -G Ninja "-DOFERTIX_WINDOWS_PREFIX=$prefix" \
        -DCMAKE_BUILD_TYPE=Release "-DPostgreSQL_ROOT=$prefix" -DFEATURE_sql_psql=ON \
        -DFEATURE_sql_sqlite=OFF "${windows_unused_sql_drivers[@]}"
    cmake --build "$work/b-psql" -j "$jobs"
    cmake --install "$work/b-psql"

    printf '%s\n' "${windows_postgres_sources[@]}" >"$prefix/postgres.txt"
    rm -rf "$work"
}

if [[ ${BASH_SOURCE[0]} == "$0" ]]; then
    set -euo pipefail
    prefix=$(windows_cache_dir)
    if [[ -f $prefix/versions.txt ]]; then
        echo "Windows libraries already built: $prefix"
    else
        # Qt's installed scripts name their folder: build in place; versions.txt, written last,
        # marks a finished build.
        rm -rf "$prefix"
        windows_build_libraries "$prefix"
    fi
    if windows_postgres_built "$prefix"; then
        echo "OpenSSL, libpq and Qt's PostgreSQL driver already built"
    else
        windows_build_postgres "$prefix"
    fi
fi
