# The Windows build (mingw-w64 toolchain files beside this one): the cross-built
# libraries imported under the names the Linux build gives them, and what only
# the Windows build needs.
# Static libraries only, never a DLL's import library (libz.dll.a).
set(CMAKE_FIND_LIBRARY_SUFFIXES .a)

if(NOT EXISTS ${FERROBOX_WINDOWS_PREFIX}/.stamp-googletest)
  message(FATAL_ERROR "No Windows libraries in ${FERROBOX_WINDOWS_PREFIX}: run "
                      "scripts/build-windows-deps.sh (or make windows) first")
endif()
find_package(GTest REQUIRED)
find_package(ZLIB REQUIRED)

# No link time in the programs' headers: the same sources give the same bytes.
add_link_options(-Wl,--no-insert-timestamp)

# A 64-bit time_t in the 32-bit build too, so that dates after 2038 survive.
add_compile_definitions(__MINGW_USE_VC2005_COMPAT)
# GCC 12 sees overlapping copies inside libstdc++'s string concatenation where there are none
# (GCC bug 105329), in the 32-bit build's inlined code; the warning would fail -Werror builds.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  add_compile_options(-Wno-restrict)
endif()

# A static library from scripts/build-windows-deps.sh as an imported target.
function(ferrobox_import_windows_library target library header)
  find_library(_library_${library} NAMES ${library} REQUIRED NO_CACHE)
  find_path(_include_${library} NAMES ${header} REQUIRED NO_CACHE)
  add_library(${target} INTERFACE IMPORTED GLOBAL)
  target_link_libraries(${target} INTERFACE ${_library_${library}} ${ARGN})
  target_include_directories(${target} INTERFACE ${_include_${library}})
endfunction()

ferrobox_import_windows_library(LibXml2::LibXml2 xml2 libxml2/libxml/parser.h ws2_32)
target_include_directories(LibXml2::LibXml2 INTERFACE ${FERROBOX_WINDOWS_PREFIX}/include/libxml2)
# Without it the headers declare every function as imported from a DLL.
target_compile_definitions(LibXml2::LibXml2 INTERFACE LIBXML_STATIC)
ferrobox_import_windows_library(PkgConfig::MINIZIP minizip minizip/zip.h ZLIB::ZLIB)
ferrobox_import_windows_library(PkgConfig::LIBDEFLATE deflate libdeflate.h)

# The command line's parser and JSON writer are header-only, so the Windows builds take Debian's
# headers: each through a folder that holds only its own, never the rest of /usr/include.
function(ferrobox_import_host_headers target folder)
  string(MAKE_C_IDENTIFIER ${target} _headers)
  set(_headers ${CMAKE_BINARY_DIR}/host-headers/${_headers})
  if(NOT EXISTS /usr/include/${folder})
    message(FATAL_ERROR "No /usr/include/${folder}: run scripts/setup-debian.sh")
  endif()
  file(MAKE_DIRECTORY ${_headers})
  file(CREATE_LINK /usr/include/${folder} ${_headers}/${folder} SYMBOLIC)
  add_library(${target} INTERFACE IMPORTED GLOBAL)
  target_include_directories(${target} SYSTEM INTERFACE ${_headers})
endfunction()
ferrobox_import_host_headers(CLI11::CLI11 CLI)
ferrobox_import_host_headers(nlohmann_json::nlohmann_json nlohmann)

set(FERROBOX_WINE_RUN ${CMAKE_CURRENT_LIST_DIR}/wine-run.sh ${CMAKE_BINARY_DIR}/wine-prefix)
# Windowed programs: a prefix of their own on a virtual display started for each run.
set(FERROBOX_WINE_GUI_RUN ${CMAKE_CURRENT_LIST_DIR}/wine-gui-run.sh ${CMAKE_BINARY_DIR}/wine-prefix-gui)
# The Linux build of the same sources, which the agreement tests hold the Windows programs against.
set(FERROBOX_LINUX_BINARY_DIR ${PROJECT_SOURCE_DIR}/build CACHE PATH
    "Build folder of the Linux programs (the default preset)")
# The 32-bit deliverable's folder, whose executables the 64-bit tests inspect.
set(FERROBOX_WINDOWS_X86_BINARY_DIR ${PROJECT_SOURCE_DIR}/build-windows-x86 CACHE PATH
    "Build folder of the windows-x86 preset")
