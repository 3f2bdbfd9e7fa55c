# Cross-compiling the Qt-free Windows code with mingw-w64 (posix threads): the
# compilers and search rules of the Windows libraries' toolchain, and on top
# of them self-contained executables that the tests run through Wine. The
# whole program builds with the Windows Qt's own toolchain instead
# (scripts/package_windows.sh).
include(${CMAKE_CURRENT_LIST_DIR}/../scripts/windows-deps/mingw-w64.cmake)

# No mingw runtime DLLs to carry around: every executable is self-contained.
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)

set(CMAKE_CROSSCOMPILING_EMULATOR wine)
