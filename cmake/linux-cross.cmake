# Cross-compiling for Linux on another CPU with Debian's g++-<triplet>,
# included by the toolchain file named by that GNU triplet, which sets
# cross_triplet, cross_qemu and CMAKE_SYSTEM_PROCESSOR first.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${cross_triplet}-gcc)
set(CMAKE_CXX_COMPILER ${cross_triplet}-g++)

# Libraries for the target: the cross libc under /usr/<triplet>, and what
# Debian ships for the target's architecture (libncurses-dev:<arch>) in the
# multiarch directory /usr/lib/<tuple>, headers in /usr/include. CMake
# takes the tuple from the compiler (i386-linux-gnu for i686).
set(CMAKE_FIND_ROOT_PATH /usr/${cross_triplet} /)
include(${CMAKE_CURRENT_LIST_DIR}/find_root.cmake)

# CTest, GoogleTest's test discovery and the program tests start the
# target's programs under qemu-user. -L gives it the cross libc's loader;
# LD_LIBRARY_PATH keeps that loader on the cross libc, where the host's
# ld.so.cache would hand it a multiarch libc6:<arch> of another build (the
# two mixed make a forked child spin or crash).
#
# A target this machine's CPU runs itself (cross_loader: 32-bit x86 on
# x86-64, where the kernel runs 32-bit programs) starts through the cross
# libc's loader instead, kept on that libc by --library-path: the real
# x87 and SSE2 rather than qemu's emulation of them, and some eight times
# faster.
if(cross_loader AND CMAKE_HOST_SYSTEM_PROCESSOR STREQUAL "x86_64")
  execute_process(COMMAND ${cross_loader} --help RESULT_VARIABLE cross_loader_status OUTPUT_QUIET ERROR_QUIET)
endif()
if(cross_loader AND cross_loader_status EQUAL 0)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${cross_loader} --library-path /usr/${cross_triplet}/lib)
else()
  set(CMAKE_CROSSCOMPILING_EMULATOR ${cross_qemu} -L /usr/${cross_triplet} -E LD_LIBRARY_PATH=/usr/${cross_triplet}/lib)
endif()
