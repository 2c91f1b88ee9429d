# CMake toolchain file for 64-bit Windows: Debian 12's mingw-w64 cross compiler
# (posix thread model, for std::thread and the C++ runtime Qt expects).
# STELLANA_WINDOWS_PREFIXES (a ;-list, from scripts/windows.sh) names the
# prefixes of the cross-built libraries; STELLANA_WINDOWS_RUN the program that
# runs a built .exe under Wine (for try_run and CTest).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(toolchain_prefix x86_64-w64-mingw32)
set(CMAKE_C_COMPILER   ${toolchain_prefix}-gcc-posix)
set(CMAKE_CXX_COMPILER ${toolchain_prefix}-g++-posix)
set(CMAKE_RC_COMPILER  ${toolchain_prefix}-windres)
set(CMAKE_AR     /usr/bin/${toolchain_prefix}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB /usr/bin/${toolchain_prefix}-gcc-ranlib-posix CACHE FILEPATH "")

set(CMAKE_FIND_ROOT_PATH /usr/${toolchain_prefix} $ENV{STELLANA_WINDOWS_PREFIXES})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
if(DEFINED ENV{STELLANA_WINDOWS_RUN})
  set(CMAKE_CROSSCOMPILING_EMULATOR $ENV{STELLANA_WINDOWS_RUN})
endif()
