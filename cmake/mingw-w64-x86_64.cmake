# Cross build of a native 64-bit Windows jikaen.exe with Debian's MinGW-w64
# (packages g++-mingw-w64-x86-64-posix and binutils-mingw-w64-x86-64):
#   cmake -S . -B build-win -G Ninja --toolchain cmake/mingw-w64-x86_64.cmake
# The program and the tests are linked statically, so that they need no DLL
# beyond those of the system. The tests run under Wine when it is installed.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(JIKAEN_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${JIKAEN_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${JIKAEN_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${JIKAEN_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${JIKAEN_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# Test executables (and their discovery at build time) run through Wine.
find_program(JIKAEN_WINE NAMES wine64 wine PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
if(JIKAEN_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${JIKAEN_WINE})
endif()
