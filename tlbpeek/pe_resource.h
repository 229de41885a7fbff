// Finds a type library stored as a "TYPELIB" resource in a PE32 or PE32+ file.
#ifndef TLBPEEK_PE_RESOURCE_H_
#define TLBPEEK_PE_RESOURCE_H_

#include <cstdint>
#include <span>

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

}  // namespace tlbpeek

#endif  // TLBPEEK_PE_RESOURCE_H_
