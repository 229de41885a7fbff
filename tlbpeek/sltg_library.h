// Reads type libraries in the older compact on-disk format (file magic "SLTG").
#ifndef TLBPEEK_SLTG_LIBRARY_H_
#define TLBPEEK_SLTG_LIBRARY_H_

#include <memory>

#include "tlbpeek/type_library.h"

namespace tlbpeek {

// True when `bytes` start with the "SLTG" magic.
bool IsSltgLibrary(const std::vector<std::uint8_t>& bytes);

// Checks the block directory, follows the block chain to the library block,
// reads its directory of type descriptions, checks that every name in its
// name table lies inside the file and that each description's block carries
// its index name and opens with a type header, then makes a library over
// `bytes`. A description's kind is read when it is asked for.
// Returns kInvalidDataRead for a truncated or inconsistent file; `library` is
// set only on success. Any thread may call it.
HRESULT OpenSltgLibrary(LibraryBytes bytes, std::unique_ptr<ITypeLib>* library);

}  // namespace tlbpeek

#endif  // TLBPEEK_SLTG_LIBRARY_H_
