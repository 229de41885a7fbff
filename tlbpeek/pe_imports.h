// The modules an image names in its import and delay-load import directories.
#ifndef TLBPEEK_PE_IMPORTS_H_
#define TLBPEEK_PE_IMPORTS_H_

#include <string>
#include <vector>

#include "tlbpeek/pe_image.h"

namespace tlbpeek {

// A module name longer than this (without its terminating zero) is no name the system could load.
inline constexpr std::size_t kMaxModuleName = 259;

// Fills `modules` with the names of the import directory, then those of the delay-load
// directory, each table up to its first empty descriptor, as written, each name once (compared
// without regard to ASCII case; the first spelling stays). A missing directory, or one with
// address 0, names nothing. Returns false when a present table runs to its section's end
// without an empty descriptor, a name leaves its section or runs past kMaxModuleName, or the
// distinct names together are longer than the file (they share bytes).
// The work is bounded by the sections' length. Any thread may call it.
bool ReadImportedModules(const PeImage& image, std::vector<std::string>* modules);

}  // namespace tlbpeek

#endif  // TLBPEEK_PE_IMPORTS_H_
