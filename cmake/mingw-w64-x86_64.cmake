# Cross-building for 64-bit Windows with Debian's MinGW-w64 compilers:
#   cmake -S . -B build-windows \
#         -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
#         -DQUILLON_MINGW_PREFIX=$HOME/.cache/quillon/mingw-...
# QUILLON_MINGW_PREFIX is the folder scripts/windows.sh builds the toolkit,
# libpng and GoogleTest into (its bin/wx-config is the toolkit's); it can
# also come from the environment variable of the same name. Without it only
# the compilers are set, which is what building libpng itself needs.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(QUILLON_MINGW_TRIPLE x86_64-w64-mingw32)
# The posix thread model: std::thread and std::mutex need it; the win32
# flavour of these compilers has neither.
set(CMAKE_C_COMPILER ${QUILLON_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${QUILLON_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${QUILLON_MINGW_TRIPLE}-windres)

if(NOT QUILLON_MINGW_PREFIX AND DEFINED ENV{QUILLON_MINGW_PREFIX})
  set(QUILLON_MINGW_PREFIX "$ENV{QUILLON_MINGW_PREFIX}")
endif()
# CMake reads this file again for its own compiler checks, in projects that
# see only the variables listed here.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES QUILLON_MINGW_PREFIX)

# Libraries and headers come from the MinGW sysroot (zlib is Debian's
# libz-mingw-w64-dev) and the prefix, never from the build machine; tools
# such as wx-config are the build machine's programs.
set(CMAKE_FIND_ROOT_PATH /usr/${QUILLON_MINGW_TRIPLE})
if(QUILLON_MINGW_PREFIX)
  list(PREPEND CMAKE_FIND_ROOT_PATH "${QUILLON_MINGW_PREFIX}")
  # Forced: a build folder configured again with another prefix must not
  # keep the old prefix's toolkit.
  set(wxWidgets_CONFIG_EXECUTABLE "${QUILLON_MINGW_PREFIX}/bin/wx-config"
      CACHE FILEPATH "wx-config of the toolkit built for Windows" FORCE)
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Everything linked in, the C++ runtime and winpthread too, so a program
# needs no DLL beyond those Windows itself has.
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
