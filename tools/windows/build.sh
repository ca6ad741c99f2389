#!/usr/bin/env bash
# Builds Ofertix for 64-bit Windows on Debian and makes its installer:
#   bash tools/windows/build.sh
# Installs the cross compiler, NSIS and Wine; cross-builds the libraries once from Debian's
# sources into a cache folder (about 40 minutes on two cores the first time); builds the
# program, its bench and its tests into build-windows/; gathers what the program needs into
# build-windows/deploy/; makes build-windows/Ofertix-<version>-setup.exe. Prints the
# installer's path as its last line.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../.." && pwd)
build="$root/build-windows"
mingw=x86_64-w64-mingw32

bash "$root/tools/install-deps.sh" g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 \
    ninja-build nsis wine64 xvfb xauth locales xdotool xclip x11-utils imagemagick poppler-utils >&2

# shellcheck source=libraries.sh
source "$here/libraries.sh"
prefix=$(windows_cache_dir)
if [[ ! -f $prefix/versions.txt ]]; then
    rm -rf "$prefix"
    windows_build_libraries "$prefix" >&2
fi
if ! windows_postgres_built "$prefix"; then
    windows_build_postgres "$prefix" >&2
fi

# Qt's own qt-cmake carries its toolchain (and ours, chained); pkg-config looks only in the
# cross-built libraries.
export PKG_CONFIG_LIBDIR="$prefix/lib/pkgconfig:$prefix/share/pkgconfig"
unset PKG_CONFIG_PATH
if [[ ! -f $build/CMakeCache.txt ]]; then
    "$prefix/bin/qt-cmake" -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        "-DOFERTIX_WINDOWS_PREFIX=$prefix" >&2
fi
cmake --build "$build" -j "$(nproc)" >&2

# The program's folder as installed: the program, the libraries it loads (found by reading
# each DLL's imports, the MinGW runtime included), Qt's plugins and Qt's Portuguese texts.
deploy="$build/deploy"
rm -rf "$deploy"
mkdir -p "$deploy/translations"
cp "$build/app/ofertix.exe" "$deploy/"
for plugin in platforms/qwindows.dll platforms/qoffscreen.dll styles/qwindowsvistastyle.dll \
    sqldrivers/qsqlite.dll sqldrivers/qsqlpsql.dll imageformats/qico.dll imageformats/qjpeg.dll imageformats/qgif.dll; do
    if [[ -f $prefix/plugins/$plugin ]]; then
        mkdir -p "$deploy/$(dirname "$plugin")"
        cp "$prefix/plugins/$plugin" "$deploy/$plugin"
    fi
done
cp /usr/share/qt6/translations/{qt,qtbase}_pt_BR.qm "$deploy/translations/"

dll_folders=("$prefix/bin" "$(dirname "$("$mingw-g++-posix" -print-libgcc-file-name)")"
    "/usr/$mingw/lib")
imports() { "$mingw-objdump" -p "$1" | sed -n 's/^\s*DLL Name: //p'; }
# The DLLs a set of executables need, beside the system's own.
gather_dlls() {
    local target=$1
    shift
    local pending=("$@") seen=" "
    while ((${#pending[@]})); do
        local file=${pending[0]}
        pending=("${pending[@]:1}")
        local name
        while read -r name; do
            [[ $seen == *" ${name,,} "* ]] && continue
            seen+="${name,,} "
            # Windows finds a DLL whatever the case of its name (libpq's imports say
            # "LIBPQ.dll").
            local folder found
            for folder in "${dll_folders[@]}"; do
                found=$(find "$folder" -maxdepth 1 -type f -iname "$name" -print -quit 2>/dev/null)
                if [[ -n $found ]]; then
                    cp "$found" "$target/"
                    pending+=("$found")
                    break
                fi
            done
        done < <(imports "$file")
    done
}
gather_dlls "$deploy" "$deploy/ofertix.exe" "$deploy"/*/*.dll
# Symbols stay in the build; the installed files go without them.
find "$deploy" -name '*.dll' -o -name '*.exe' | xargs "$mingw-strip" --strip-unneeded

# The installer, with NSIS.
version=$(sed -n 's/^project(Ofertix VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
installer="$build/Ofertix-$version-setup.exe"
makensis -V2 -INPUTCHARSET UTF8 "-DVERSION=$version" "-DDIST=$deploy" \
    "-DICON=$root/packaging/windows/ofertix.ico" "-DOUTFILE=$installer" \
    "$root/packaging/windows/ofertix.nsi" >&2
echo "$installer"
