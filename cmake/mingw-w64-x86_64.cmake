# Cross-compiles the engine for 64-bit Windows with Debian's mingw-w64:
#   cmake --preset windows     (build-windows; tools/build_windows.sh runs it and builds)
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(QUORNA_MINGW_PREFIX x86_64-w64-mingw32)
# The posix thread model is the one Debian installs by default; the engine has
# one thread, so the win32 model serves as well when only that one is present.
find_program(QUORNA_MINGW_CXX NAMES ${QUORNA_MINGW_PREFIX}-g++-posix ${QUORNA_MINGW_PREFIX}-g++
                                    ${QUORNA_MINGW_PREFIX}-g++-win32 REQUIRED)
set(CMAKE_CXX_COMPILER ${QUORNA_MINGW_CXX})
set(CMAKE_RC_COMPILER ${QUORNA_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${QUORNA_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

