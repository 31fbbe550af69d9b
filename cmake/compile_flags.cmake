# The language level, and series_flags: the warnings, floating-point and
# hardening flags that every target created after this file is built with
# (through link_libraries), picked for the compiler at hand.
set(CMAKE_CXX_STANDARD 17)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
if(NOT CMAKE_BUILD_TYPE AND NOT CMAKE_CONFIGURATION_TYPES)
  set(CMAKE_BUILD_TYPE RelWithDebInfo)
endif()

add_library(series_flags INTERFACE)
if(MSVC)
  # /fp:precise rounds every expression to its type and, from Visual
  # Studio 2022 on, contracts nothing unless /fp:contract is given.
  target_compile_options(series_flags INTERFACE /fp:precise)
  # /W4 warns of narrowing conversions and hidden names (C4244, C4267,
  # C4456 to C4459); C4365, off by default, of a conversion between
  # signed and unsigned.
  target_compile_options(series_flags INTERFACE /W4 /w44365)
elseif(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  # Every rounding in the program is spelled out in the code; a fused
  # multiply-add would silently drop one of them.
  target_compile_options(series_flags INTERFACE -ffp-contract=off)
  # Every conversion that can change a value is written out, as extended.h
  # promises of the code on the extended format, and every cast says which
  # it is; no name hides another; a float widened to double says so. CI
  # turns them into errors (CMAKE_COMPILE_WARNING_AS_ERROR); a user's build
  # only shows what a newer compiler finds.
  target_compile_options(series_flags INTERFACE -Wall -Wextra -Wpedantic -Wconversion -Wsign-conversion
    -Wshadow -Wdouble-promotion -Wold-style-cast -Wcast-qual -Wnon-virtual-dtor -Woverloaded-virtual
    -Wimplicit-fallthrough -Wformat=2 -Wundef)
  # On 32-bit x86 the x87 would otherwise carry binary64 and binary32
  # expressions in extended precision, past the casts that round them.
  # Emscripten's toolchain calls WebAssembly x86, which has no x87.
  # The program then needs a CPU with SSE2, which its Debian package says.
  if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(i.86|x86)$" AND NOT EMSCRIPTEN)
    target_compile_options(series_flags INTERFACE -msse2 -mfpmath=sse)
    set(series_needs_sse2 ON)
  endif()
  # A Release build on an ELF system gets Debian's usual hardening
  # (dpkg-buildflags with hardening=+all): PIE, a fortified C library
  # (which needs the optimisation), stack protection, and relocations
  # read-only once bound, all bound at the start.
  if(NOT WIN32 AND NOT EMSCRIPTEN)
    target_compile_options(series_flags INTERFACE
      $<$<CONFIG:Release>:-fPIE -U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=3 -fstack-protector-strong>)
    target_link_options(series_flags INTERFACE $<$<CONFIG:Release>:-pie LINKER:-z,relro,-z,now>)
  endif()
else()
  message(WARNING "${CMAKE_CXX_COMPILER_ID}: no flags known that keep floating-point contraction off")
endif()
link_libraries(series_flags)
