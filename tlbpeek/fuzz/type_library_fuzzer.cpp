// Fuzz entry point: any bytes, read as a file the probe was given, must load
// or fail cleanly, and every description of a loaded library must answer.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "tlbpeek/load_type_lib.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tlbpeek;
  std::vector<std::uint8_t> bytes(data, data + size);
  // Resource 1 is what the probe asks for by default; 2 exercises "file\2".
  for (std::uint32_t resource : {1u, 2u}) {
    std::unique_ptr<ITypeLib> library;
    if (Failed(LoadTypeLibFromBytes(bytes, resource, &library))) continue;
    for (std::uint32_t index = 0; index < library->GetTypeInfoCount(); ++index) {
      std::unique_ptr<ITypeInfo> info;
      if (Failed(library->GetTypeInfo(index, &info))) break;
      TYPEATTR attr;
      if (Failed(info->GetTypeAttr(&attr))) break;
    }
  }
  return 0;
}
