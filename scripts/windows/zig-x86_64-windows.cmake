# CMake toolchain for 64-bit Windows with zig's clang (scripts/windows/zig.txt): the target
# x86_64-windows-gnu, linked against the Universal C Runtime as python.org's interpreter is,
# with zig's libc++ linked in.  BRIMLOW_ZIG_TOOLS names the folder of the one-line wrappers
# that scripts/windows/zig.sh writes: CMake wants one program per tool.  Nothing is looked
# up in the build machine's own folders.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES BRIMLOW_ZIG_TOOLS)
if(NOT BRIMLOW_ZIG_TOOLS)
  message(FATAL_ERROR "BRIMLOW_ZIG_TOOLS: the folder of the zig wrappers (scripts/windows/zig.sh writes it)")
endif()
set(CMAKE_C_COMPILER ${BRIMLOW_ZIG_TOOLS}/zig-cc)
set(CMAKE_CXX_COMPILER ${BRIMLOW_ZIG_TOOLS}/zig-c++)
set(CMAKE_AR ${BRIMLOW_ZIG_TOOLS}/zig-ar CACHE FILEPATH "zig's archiver")
set(CMAKE_RANLIB ${BRIMLOW_ZIG_TOOLS}/zig-ranlib CACHE FILEPATH "zig's ranlib")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
