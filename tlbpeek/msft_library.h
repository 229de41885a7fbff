// Reads type libraries in the current on-disk format (file magic "MSFT").
#ifndef TLBPEEK_MSFT_LIBRARY_H_
#define TLBPEEK_MSFT_LIBRARY_H_

#include <memory>

#include "tlbpeek/type_library.h"

namespace tlbpeek {

// True when `bytes` start with the "MSFT" magic.
bool IsMsftLibrary(const std::vector<std::uint8_t>& bytes);

// Checks the header, the segment directory and the extent of the type
// description table, and makes a library over `bytes`. Each description is
// read only when asked for. Returns kInvalidDataRead for a truncated or
// inconsistent file; `library` is set only on success. Any thread may call it.
HRESULT OpenMsftLibrary(LibraryBytes bytes, std::unique_ptr<ITypeLib>* library);

}  // namespace tlbpeek

#endif  // TLBPEEK_MSFT_LIBRARY_H_
