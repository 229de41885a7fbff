/*
 * Joins three version texts into one line; zlib's is asked at run time, libdeflate's is fixed at
 * compile time.
 */
#include "packaging/library_versions.h"

#include <libdeflate.h>
#include <zlib.h>

#include "descriptor/plugin_descriptor.h"

namespace packaging {

std::string LibraryVersions() {
  return descriptor::XmlLibraryVersion() + ", zlib " + zlibVersion() + ", libdeflate " +
         LIBDEFLATE_VERSION_STRING;
}

}  // namespace packaging
