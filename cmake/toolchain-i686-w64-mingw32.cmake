# 32-bit Windows with Debian's mingw-w64 cross compiler.
set(FERROBOX_WINDOWS_TRIPLET i686-w64-mingw32)
set(CMAKE_SYSTEM_PROCESSOR x86)
include(${CMAKE_CURRENT_LIST_DIR}/windows-toolchain.cmake)
