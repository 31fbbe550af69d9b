# Cross-compiling for 64-bit Windows with Debian's g++-mingw-w64-x86-64-posix.
# long double is the x87 format there, so the hardware serves as extended.
# Programs are linked statically, so they need no MinGW DLL beside them, and
# run under wine64 through tests/wine_run.sh, with a wine prefix of this
# build tree's own; that is also how CTest and GoogleTest's test discovery
# start them.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)

set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/find_root.cmake)

set(CMAKE_EXE_LINKER_FLAGS_INIT -static)

set(CMAKE_CROSSCOMPILING_EMULATOR
    ${CMAKE_CURRENT_LIST_DIR}/../tests/wine_run.sh ${CMAKE_BINARY_DIR}/wineprefix)
