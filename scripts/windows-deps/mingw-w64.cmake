# Cross-compiling the Windows libraries (Qt, PortAudio) with mingw-w64, posix
# threads. Unlike cmake/mingw-w64.cmake there is no -static: Qt and PortAudio
# are DLLs, and programs built against them ship the mingw runtime DLLs.
#
# build_windows_deps.sh copies this file into the prefix it builds, and Qt's
# qt.toolchain.cmake there loads that copy, so a build against the prefix
# does not depend on where the checkout lives.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
