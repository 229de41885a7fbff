// The libraries a package is made with, for `--version`.
#ifndef FERROBOX_PACKAGING_LIBRARY_VERSIONS_H_
#define FERROBOX_PACKAGING_LIBRARY_VERSIONS_H_

#include <string>

namespace packaging {

// "libxml2 X, zlib Y, libdeflate Z": the XML library as built in, zlib as linked.
std::string LibraryVersions();

}  // namespace packaging

#endif  // FERROBOX_PACKAGING_LIBRARY_VERSIONS_H_
