#include "cli/package_file.h"

#include <algorithm>
#include <cstdint>

#include "platform/file_io.h"
#include "platform/file_system.h"
#include "platform/memory.h"

namespace cli {

bool ReadPackageFile(const std::u16string& path, std::string* bytes, std::string* error) {
  // A quarter of the address space at most, so that a 32-bit process keeps room to work.
  const auto limit = static_cast<std::size_t>(
      std::min<std::uint64_t>(std::uint64_t{4} << 30, platform::kAddressSpaceBytes / 4));
  if (platform::ReadWholeFile(path, limit, bytes)) return true;
  *error = platform::FileExists(path) ? "cannot be read, or is larger than this build checks"
                                      : "is not a readable file";
  return false;
}

}  // namespace cli
