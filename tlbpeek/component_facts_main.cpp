// Prints what the component reader makes of each file named, for the comparison with other
// readers (component_reader_readobj_test.py) and for looking at a sample by hand:
//   FILE
//   kind pe|malformed-pe|type-library|none
//   machine 0x8664 x64      dll 0|1      com 0|1      (images)
//   import NAME             (each module, in order)
//   typelib ID readable|corrupt [{class id}]
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include "tlbpeek/component_reader.h"

namespace {

const char* KindName(tlbpeek::ComponentKind kind) {
  switch (kind) {
    case tlbpeek::ComponentKind::kPeImage:
      return "pe";
    case tlbpeek::ComponentKind::kMalformedPe:
      return "malformed-pe";
    case tlbpeek::ComponentKind::kTypeLibrary:
      return "type-library";
    case tlbpeek::ComponentKind::kNone:
      break;
  }
  return "none";
}

void PrintLibrary(const tlbpeek::TypeLibraryFacts& library) {
  std::printf("typelib %u %s%s%s\n", static_cast<unsigned>(library.resourceId),
              library.readable ? "readable" : "corrupt", library.firstClassId.empty() ? "" : " ",
              library.firstClassId.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    std::ifstream stream(argv[i], std::ios::binary);
    if (!stream) {
      std::fprintf(stderr, "component_facts: cannot open %s\n", argv[i]);
      return 1;
    }
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(stream)),
                                    std::istreambuf_iterator<char>());
    tlbpeek::ComponentFacts facts = tlbpeek::ReadComponent(bytes);
    std::printf("%s\nkind %s\n", argv[i], KindName(facts.kind));
    if (facts.kind == tlbpeek::ComponentKind::kPeImage) {
      const tlbpeek::PeImageFacts& image = facts.image;
      std::printf("machine 0x%04x %s\ndll %d\ncom %d\n", static_cast<unsigned>(image.machineCode),
                  tlbpeek::MachineName(image).c_str(), image.isDll ? 1 : 0,
                  image.isComServer ? 1 : 0);
      for (const std::string& module : image.imports) std::printf("import %s\n", module.c_str());
      for (const auto& library : image.typeLibraries) PrintLibrary(library);
    } else if (facts.kind == tlbpeek::ComponentKind::kTypeLibrary) {
      PrintLibrary(facts.library);
    }
  }
  return 0;
}
