# The language level and the floating-point flags every target is built with.
set(CMAKE_CXX_STANDARD 17)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
if(NOT CMAKE_BUILD_TYPE AND NOT CMAKE_CONFIGURATION_TYPES)
  set(CMAKE_BUILD_TYPE RelWithDebInfo)
endif()

# Every rounding in the program is spelled out in the code; a fused
# multiply-add would silently drop one of them.
add_compile_options(-Wall -Wextra -ffp-contract=off)
# On 32-bit x86 the x87 would otherwise carry binary64 and binary32
# expressions in extended precision, past the casts that round them.
# Emscripten's toolchain calls WebAssembly x86, which has no x87.
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(i.86|x86)$" AND NOT EMSCRIPTEN)
  add_compile_options(-msse2 -mfpmath=sse)
endif()
