# Shared part of the mingw-w64 toolchain files: set FERROBOX_WINDOWS_TRIPLET and
# CMAKE_SYSTEM_PROCESSOR, then include this.
set(CMAKE_SYSTEM_NAME Windows)

# The posix thread model: GCC 12's std::thread and std::mutex need it.
set(CMAKE_C_COMPILER ${FERROBOX_WINDOWS_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${FERROBOX_WINDOWS_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${FERROBOX_WINDOWS_TRIPLET}-windres)

# Where scripts/build-windows-deps.sh put the cross-built libraries.
if(DEFINED ENV{FERROBOX_DEPS})
  set(_ferrobox_deps "$ENV{FERROBOX_DEPS}")
else()
  set(_ferrobox_deps "$ENV{HOME}/.cache/ferrobox-deps")
endif()
set(FERROBOX_DEPS_DIR "${_ferrobox_deps}" CACHE PATH "Root of the cross-built Windows libraries")
set(FERROBOX_WINDOWS_PREFIX "${FERROBOX_DEPS_DIR}/${FERROBOX_WINDOWS_TRIPLET}")

set(CMAKE_FIND_ROOT_PATH /usr/${FERROBOX_WINDOWS_TRIPLET} ${FERROBOX_WINDOWS_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# A program is one .exe that imports nothing but system DLLs.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# ctest runs the programs under wine64 in a prefix private to this build folder.
set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_CURRENT_LIST_DIR}/wine-run.sh;${CMAKE_BINARY_DIR}/wine-prefix")
