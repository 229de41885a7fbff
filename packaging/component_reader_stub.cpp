// THROW-AWAY until the reader lands.
#include "tlbpeek/component_reader.h"
namespace tlbpeek {
// Ignores the bytes: the result is value-initialised facts whatever the input.
ComponentFacts ReadComponent(std::span<const std::uint8_t>) { return {}; }
std::string MachineName(const PeImageFacts& image) {
  switch (image.machine) {
    case PeMachine::kX86: return "x86";
    case PeMachine::kX64: return "x64";
    case PeMachine::kArm64: return "arm64";
    case PeMachine::kArm64EC: return "arm64ec";
    default: break;
  }
  // "0x", four digits and the terminator take 7 of the 8 bytes; code 0x1c0 gives "0x01c0".
  char text[8];
  std::snprintf(text, sizeof text, "0x%04x", image.machineCode);
  return text;
}
}  // namespace tlbpeek
