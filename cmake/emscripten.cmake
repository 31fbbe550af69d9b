# Emscripten's own toolchain file, wherever emcc is installed (Debian's
# emscripten, an emsdk): em-config names its root. This is what emcmake
# passes; a preset names a file, not a command.
if(NOT SERIES_EMSCRIPTEN_ROOT)
  execute_process(COMMAND em-config EMSCRIPTEN_ROOT
    OUTPUT_VARIABLE SERIES_EMSCRIPTEN_ROOT OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
endif()
# try_compile's projects read this file again: they take the root as found.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES SERIES_EMSCRIPTEN_ROOT)
include(${SERIES_EMSCRIPTEN_ROOT}/cmake/Modules/Platform/Emscripten.cmake)
