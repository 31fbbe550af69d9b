# 32-bit x86. long double is the x87's extended format, as on x86-64;
# compile_flags.cmake keeps binary32 and binary64 expressions in SSE2.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(cross_triplet i686-linux-gnu)
set(cross_qemu qemu-i386)
set(cross_loader /usr/i686-linux-gnu/lib/ld-linux.so.2)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
