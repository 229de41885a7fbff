// Fuzz entry point for the reader behind ferrobox-cli check: any bytes, read as a package, must
// give entries and findings without a crash, a read outside them or unbounded memory.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "packaging/package_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const packaging::PackageReading reading =
      packaging::ReadPackage(std::string_view(reinterpret_cast<const char*>(data), size));
  // Touch what a caller reads, so that a bad value shows under the sanitizers.
  std::size_t kept = 0;
  for (const packaging::PackageEntry& entry : reading.entries) kept += entry.start.size();
  return kept > size * 1100 + packaging::kPackageDescriptorBytes ? 1 : 0;
}
