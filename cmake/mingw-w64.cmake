# Cross-building the Windows programs with Debian's MinGW-w64 (g++-mingw-w64-x86-64-posix):
#   cmake -S . -B build/windows -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake
# The programs link the C and C++ runtimes statically, so each .exe runs alone.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(KW_MINGW x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${KW_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KW_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${KW_MINGW}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${KW_MINGW})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
# A release's programs carry no symbols (half their size).
set(CMAKE_EXE_LINKER_FLAGS_RELEASE_INIT "-s")
# Wine runs the programs the build made, where a step or a test needs one.
find_program(KW_WINE NAMES wine wine64)
if(KW_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${KW_WINE})
endif()
