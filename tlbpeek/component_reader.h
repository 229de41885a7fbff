// What a file in a plugin package is to Windows, told by its content alone: a PE image (its
// machine, whether it is a DLL and a COM server, what it imports, the type libraries it embeds), a
// standalone type library, or neither. ferrobox-cli check reads packages with it; tlbpeek's own
// loader is the same code. Any thread may call it; it never throws for bad bytes, never reads
// outside them, and its work is bounded by their length.
#ifndef TLBPEEK_COMPONENT_READER_H_
#define TLBPEEK_COMPONENT_READER_H_

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace tlbpeek {

enum class PeMachine { kOther, kX86, kX64, kArm64, kArm64EC };

// One type library: a standalone file, or a "TYPELIB" resource of an image.
struct TypeLibraryFacts {
  std::uint32_t resourceId = 0;  // the resource's numeric id; 0 for a standalone file
  bool readable = false;         // false when the library is corrupt
  // The first component class's id as FormatClassId writes it; empty when there is none.
  std::string firstClassId;
};

struct PeImageFacts {
  std::uint16_t machineCode = 0;  // the file header's machine field, as stored
  PeMachine machine = PeMachine::kOther;
  bool isDll = false;        // the file header's DLL flag
  bool isComServer = false;  // exports DllGetClassObject
  // The modules named by the import and delay-load directories, as written, in table order,
  // each once (compared without regard to ASCII case).
  std::vector<std::string> imports;
  std::vector<TypeLibraryFacts> typeLibraries;  // every TYPELIB resource with a numeric id
};

enum class ComponentKind {
  kNone,         // neither an image nor a type library
  kPeImage,      // a well-formed PE32 or PE32+ image
  kMalformedPe,  // starts as an image ("MZ", then "PE\0\0" where the header points) but is not one
  kTypeLibrary,  // a standalone type library (either on-disk format)
};

struct ComponentFacts {
  ComponentKind kind = ComponentKind::kNone;
  PeImageFacts image;        // when kind is kPeImage
  TypeLibraryFacts library;  // when kind is kTypeLibrary
};

// Reads `bytes`, a whole file. Told by content alone:
// - Not starting "MZ": a type library when it starts with either format's magic ("MSFT",
//   "SLTG"), read as tlbpeek reads it; otherwise kNone, after its first four bytes.
// - "MZ" without "PE\0\0" where the header points (a DOS program, or chance): kNone.
// - kMalformedPe when the headers or the section table leave the file, the optional header is
//   neither PE32 nor PE32+, the sections' file-backed ranges do not ascend without overlapping
//   (the loader refuses those), or any directory the reader reads is broken: the import,
//   delay-load, export or resource directory (and, for an x64 image, the load configuration)
//   points outside every section, a table runs past its section or misses its end, a module name
//   runs past 259 characters, or the distinct module names or the TYPELIB resources together
//   hold more bytes than the file (they overlap). Then `image` keeps only the file header's
//   machine, when it could be read.
// - Otherwise kPeImage. A TYPELIB resource that is no readable type library does not make the
//   image malformed: its facts say readable = false.
// Machines: 0x14C x86, 0x8664 x64, 0xAA64 arm64; an x64 image whose load configuration points at
// hybrid metadata is arm64ec; an arm64 image with it (arm64x) stays arm64. COM server: the
// export directory's sorted name table holds "DllGetClassObject" (byte for byte, looked up by
// halving as the loader does) for a function with a non-zero address.
// The work is bounded by the length of `bytes`; no count in the file makes it loop longer.
ComponentFacts ReadComponent(std::span<const std::uint8_t> bytes);

// The name a machine goes by in reports: "x86", "x64", "arm64", "arm64ec", or "0x%04x".
std::string MachineName(const PeImageFacts& image);

}  // namespace tlbpeek

#endif  // TLBPEEK_COMPONENT_READER_H_
