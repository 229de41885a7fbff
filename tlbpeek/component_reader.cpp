#include "tlbpeek/component_reader.h"

#include <cstdio>
#include <memory>
#include <new>

#include "tlbpeek/byte_reader.h"
#include "tlbpeek/class_id.h"
#include "tlbpeek/load_type_lib.h"
#include "tlbpeek/pe_exports.h"
#include "tlbpeek/pe_image.h"
#include "tlbpeek/pe_imports.h"
#include "tlbpeek/pe_resource.h"
#include "tlbpeek/type_library.h"

namespace tlbpeek {

namespace {

constexpr std::uint16_t kDllFlag = 0x2000;
constexpr std::uint32_t kMsftMagic = 0x5446534D;  // "MSFT"
constexpr std::uint32_t kSltgMagic = 0x47544C53;  // "SLTG"
// The 64-bit load configuration's CHPE metadata pointer, and how far the record must reach to
// hold it.
constexpr std::uint32_t kChpePointerOffset = 200;
constexpr std::uint32_t kChpePointerEnd = kChpePointerOffset + 8;

TypeLibraryFacts ReadLibrary(std::span<const std::uint8_t> bytes, std::uint32_t resourceId) {
  TypeLibraryFacts facts;
  facts.resourceId = resourceId;
  try {
    std::unique_ptr<ITypeLib> library;
    if (Failed(LoadStandaloneTypeLib(std::vector<std::uint8_t>(bytes.begin(), bytes.end()),
                                     &library))) {
      return facts;
    }
    bool found = false;
    GUID classId;
    if (Failed(FindFirstComponentClass(*library, &found, &classId))) return facts;
    facts.readable = true;
    if (found) facts.firstClassId = FormatClassId(classId);
  } catch (const std::bad_alloc&) {
    facts.readable = false;
    facts.firstClassId.clear();
  }
  return facts;
}

// Whether a 64-bit image's load configuration points at hybrid (CHPE) metadata; false in
// `*sound` when the configuration is there but leaves its section.
bool HasHybridMetadata(const PeImage& image, bool* sound) {
  *sound = true;
  std::uint32_t rva = 0;
  std::uint32_t size = 0;
  if (!image.Directory(kLoadConfigDirectory, &rva, &size) || rva == 0) return false;
  std::span<const std::uint8_t> head;
  std::uint32_t recordSize = 0;
  ByteReader reader;
  if (!image.Map(rva, 4, &head)) {
    *sound = false;
    return false;
  }
  reader = ByteReader(head);
  reader.ReadU32(&recordSize);
  // The record's own size tells which fields it has; older records end before the pointer.
  if (recordSize < kChpePointerEnd) return false;
  std::span<const std::uint8_t> record;
  std::uint32_t low = 0;
  std::uint32_t high = 0;
  reader = ByteReader();
  if (!image.Map(rva, kChpePointerEnd, &record)) {
    *sound = false;
    return false;
  }
  reader = ByteReader(record);
  reader.Seek(kChpePointerOffset);
  reader.ReadU32(&low);
  reader.ReadU32(&high);
  return (low | high) != 0;
}

PeMachine MachineOf(std::uint16_t code) {
  switch (code) {
    case kMachineI386:
      return PeMachine::kX86;
    case kMachineAmd64:
      return PeMachine::kX64;
    case kMachineArm64:
      return PeMachine::kArm64;
    default:
      return PeMachine::kOther;
  }
}

// Fills `facts` from an image that carries the PE signature; false when it is malformed.
bool ReadImage(std::span<const std::uint8_t> file, PeImageFacts* facts) {
  PeImage image(file);
  if (!image.ReadHeaders()) return false;
  facts->machineCode = image.Machine();
  facts->machine = MachineOf(image.Machine());
  // Overlapping or unordered sections are refused by the loader, and would make every
  // address lookup a scan of the whole table.
  if (!image.SectionsAscend()) return false;
  facts->isDll = (image.Characteristics() & kDllFlag) != 0;
  if (image.Machine() == kMachineAmd64) {
    bool sound = true;
    if (HasHybridMetadata(image, &sound)) facts->machine = PeMachine::kArm64EC;
    if (!sound) return false;
  }
  if (!ReadImportedModules(image, &facts->imports)) return false;
  ExportLookup comServer = FindExport(image, "DllGetClassObject");
  if (comServer == ExportLookup::kBroken) return false;
  facts->isComServer = comServer == ExportLookup::kFound;
  std::vector<TypeLibResource> resources;
  if (!ListTypeLibResources(image, &resources)) return false;
  // Sound resources do not share bytes; libraries that would together read more than the file
  // holds overlap, and reading each would cost more than the file's length.
  std::uint64_t total = 0;
  for (const TypeLibResource& resource : resources) total += resource.data.size();
  if (total > file.size()) return false;
  for (const TypeLibResource& resource : resources) {
    facts->typeLibraries.push_back(ReadLibrary(resource.data, resource.id));
  }
  return true;
}

bool StartsWithLibraryMagic(std::span<const std::uint8_t> bytes) {
  ByteReader reader(bytes);
  std::uint32_t magic = 0;
  return reader.ReadU32(&magic) && (magic == kMsftMagic || magic == kSltgMagic);
}

}  // namespace

ComponentFacts ReadComponent(std::span<const std::uint8_t> bytes) {
  ComponentFacts facts;
  if (IsExecutable(bytes)) {
    // "MZ" alone is a DOS program or a coincidence, not a Windows image.
    if (!PeImage(bytes).HasPeSignature()) return facts;
    try {
      facts.kind =
          ReadImage(bytes, &facts.image) ? ComponentKind::kPeImage : ComponentKind::kMalformedPe;
    } catch (const std::bad_alloc&) {
      facts.kind = ComponentKind::kMalformedPe;
    }
    if (facts.kind == ComponentKind::kMalformedPe) {
      PeImageFacts headers;
      headers.machineCode = facts.image.machineCode;
      headers.machine =
          facts.image.machine == PeMachine::kArm64EC ? PeMachine::kX64 : facts.image.machine;
      facts.image = headers;
    }
    return facts;
  }
  if (StartsWithLibraryMagic(bytes)) {
    facts.kind = ComponentKind::kTypeLibrary;
    facts.library = ReadLibrary(bytes, 0);
  }
  return facts;
}

std::string MachineName(const PeImageFacts& image) {
  switch (image.machine) {
    case PeMachine::kX86:
      return "x86";
    case PeMachine::kX64:
      return "x64";
    case PeMachine::kArm64:
      return "arm64";
    case PeMachine::kArm64EC:
      return "arm64ec";
    case PeMachine::kOther:
      break;
  }
  char text[8];
  std::snprintf(text, sizeof text, "0x%04x", static_cast<unsigned>(image.machineCode));
  return text;
}

}  // namespace tlbpeek
