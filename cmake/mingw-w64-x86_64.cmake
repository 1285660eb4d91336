# Cross-compiles for 64-bit Windows with Debian's mingw-w64 toolchain, the
# POSIX-threads flavour (g++-mingw-w64-x86-64-posix), so that the standard
# library's threads and mutexes are there. Everything the programs need from
# the toolchain (libstdc++, libgcc, winpthread, zlib) is linked statically:
# the executables import only DLLs that ship with Windows.
#
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(JUMPBOT_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${JUMPBOT_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${JUMPBOT_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${JUMPBOT_MINGW_TRIPLE}-windres)

# Libraries and headers come from the mingw-w64 root only, programs from
# the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${JUMPBOT_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
# libz.a rather than the import library of zlib1.dll.
set(ZLIB_USE_STATIC_LIBS ON)
