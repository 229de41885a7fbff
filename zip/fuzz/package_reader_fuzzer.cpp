// Fuzz entry point for the reader behind ferrobox-cli check: any bytes, read as a package, must
// give entries and findings without a crash, a read outside them or unbounded memory; and so must
// the directory read alone from its last bytes.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "zip/package_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const zip::PackageReading reading = zip::ReadPackage(bytes);
  // Touch what a caller reads, so that a bad value shows under the sanitizers.
  std::size_t kept = 0;
  for (const zip::PackageEntry& entry : reading.entries) kept += entry.start.size();
  // The directory alone from the archive's last bytes, as a repack reads the package it replaces;
  // the split varies with the input.
  const std::size_t tail = size == 0 ? 0 : size - data[0] % size;
  for (const zip::PackageEntry& entry :
       zip::ReadPackageDirectory(bytes.substr(size - tail), size).entries) {
    kept += entry.centralExtra.size();
  }
  return kept > size * 1100 + zip::kPackageDescriptorBytes ? 1 : 0;
}
