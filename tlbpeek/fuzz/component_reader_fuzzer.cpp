// Fuzz entry point: any bytes, read as a file found in a package, must give an answer without
// reading outside them; the answer's own invariants are checked so a wrong one is a crash too.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "tlbpeek/component_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tlbpeek;
  ComponentFacts facts = ReadComponent(std::span<const std::uint8_t>(data, size));
  const PeImageFacts& image = facts.image;
  if (facts.kind != ComponentKind::kPeImage &&
      (!image.imports.empty() || !image.typeLibraries.empty() || image.isComServer)) {
    std::abort();
  }
  if (MachineName(image).empty()) std::abort();
  for (const TypeLibraryFacts& library : image.typeLibraries) {
    if (!library.readable && !library.firstClassId.empty()) std::abort();
  }
  return 0;
}
