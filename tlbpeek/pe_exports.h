// Whether an image exports a function by name, looked up the way the system's loader does.
#ifndef TLBPEEK_PE_EXPORTS_H_
#define TLBPEEK_PE_EXPORTS_H_

#include <string_view>

#include "tlbpeek/pe_image.h"

namespace tlbpeek {

enum class ExportLookup { kFound, kAbsent, kBroken };

// Looks `name` up in the export directory of `image` by halving its sorted name table, as the
// loader does, compared byte for byte. kFound when the name is there and its ordinal leads to a
// function with a non-zero address (forwarders count); kAbsent when the image has no export
// directory or the name is not found; kBroken when the directory, its three tables or a name
// looked at leaves its section, or a name runs to its section's end. The work grows with the
// logarithm of the name count. Any thread may call it.
ExportLookup FindExport(const PeImage& image, std::string_view name);

}  // namespace tlbpeek

#endif  // TLBPEEK_PE_EXPORTS_H_
