# Cross-compiling for 64-bit Windows on Debian with MinGW-w64 (posix threads, for std::thread
# and the C++ runtime's mutexes). Used by tools/windows/build.sh for the libraries and the program.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(_mingw x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${_mingw}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_mingw}-g++-posix)
set(CMAKE_RC_COMPILER ${_mingw}-windres)
set(CMAKE_AR ${_mingw}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${_mingw}-gcc-ranlib-posix CACHE FILEPATH "")

# Libraries and headers come from the MinGW sysroot and the cross-built prefix only; programs
# (moc, rcc, pkg-config) from the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${_mingw} ${OFERTIX_WINDOWS_PREFIX})
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES OFERTIX_WINDOWS_PREFIX)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config looks in the cross-built prefix only, whoever runs CMake again (a changed
# CMakeLists.txt reconfigures from ninja, without tools/windows/build.sh's environment, and
# would otherwise find the build machine's own libraries).
if(OFERTIX_WINDOWS_PREFIX)
    set(ENV{PKG_CONFIG_LIBDIR} "${OFERTIX_WINDOWS_PREFIX}/lib/pkgconfig:${OFERTIX_WINDOWS_PREFIX}/share/pkgconfig")
    unset(ENV{PKG_CONFIG_PATH})
endif()
