# Included by the toolchain files once they have set CMAKE_FIND_ROOT_PATH:
# the target's libraries, headers and packages are looked for under those
# roots only, the programs run during the build on this machine.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
