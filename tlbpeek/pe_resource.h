// Finds a type library stored as a "TYPELIB" resource in a PE32 or PE32+ file,
// and tells what an image's headers say of how it runs.
#ifndef TLBPEEK_PE_RESOURCE_H_
#define TLBPEEK_PE_RESOURCE_H_

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "tlbpeek/pe_image.h"

namespace tlbpeek {

// True when `file` starts with the "MZ" signature of an executable.
bool IsExecutable(std::span<const std::uint8_t> file);

// Looks up the resource of type "TYPELIB" (compared without regard to case)
// and numeric id `id` in the resource tree of the PE file `file`, taking the
// language-neutral copy when there is one and otherwise the first language.
// On success `data` views the resource's bytes inside `file`. Returns false
// when the file is no well-formed PE32/PE32+ image, has no such resource, or
// any offset on the way leaves the file. Any thread may call it.
bool FindTypeLibResource(std::span<const std::uint8_t> file, std::uint32_t id,
                         std::span<const std::uint8_t>* data);

// What an image's headers say of the machine and the system it runs on.
struct PeImageSummary {
  std::uint16_t machine = 0;    // file header: 0x14C i386, 0x8664 x64
  std::uint16_t subsystem = 0;  // optional header: 2 windows, 3 console
  // The modules named by the import directory, in table order, as written.
  std::vector<std::string> importedModules;
};

// Reads the headers and the import directory of the PE32/PE32+ file `file`.
// Returns false when the file is no well-formed image or a name in the
// import directory leaves its section. Any thread may call it.
bool ReadPeImageSummary(std::span<const std::uint8_t> file, PeImageSummary* summary);

// One "TYPELIB" resource with a numeric id: its id and its bytes inside the file.
struct TypeLibResource {
  std::uint32_t id = 0;
  std::span<const std::uint8_t> data;
};

// Lists every "TYPELIB" resource with a numeric id of `image`, whose headers have been read,
// in the order of the resource tree, each in the language FindTypeLibResource would take.
// Named resources are left out. Returns true with none when the image has no resource tree or
// no TYPELIB type; false when the tree is broken: a directory or data entry on the way leaves
// the resource section, an id level holds a leaf, a resource's bytes leave their section, or
// the tree makes the walk read more entries than its section holds (shared or looping
// directories). The walk costs at most the resource section's length.
bool ListTypeLibResources(const PeImage& image, std::vector<TypeLibResource>* resources);

}  // namespace tlbpeek

#endif  // TLBPEEK_PE_RESOURCE_H_
