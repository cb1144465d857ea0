# Cross-builds for 32-bit Windows with Debian's mingw-w64 compiler and runs the results under
# wine. The -posix compiler is the one whose C++ library has std::thread and std::mutex.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(BRELOX_MINGW_PREFIX i686-w64-mingw32)
set(CMAKE_C_COMPILER ${BRELOX_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${BRELOX_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${BRELOX_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${BRELOX_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The runtime goes into every executable, so a program runs without mingw's DLLs beside it.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

find_program(BRELOX_WINE NAMES wine wine-stable)
if(BRELOX_WINE)
    set(CMAKE_CROSSCOMPILING_EMULATOR "${BRELOX_WINE}")
endif()
