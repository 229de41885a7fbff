# 64-bit Windows with Debian's mingw-w64 cross compiler.
set(FERROBOX_WINDOWS_TRIPLET x86_64-w64-mingw32)
set(CMAKE_SYSTEM_PROCESSOR AMD64)
include(${CMAKE_CURRENT_LIST_DIR}/windows-toolchain.cmake)
