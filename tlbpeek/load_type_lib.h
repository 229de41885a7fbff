// Loads a type library from a file path, as the platform's loader does.
#ifndef TLBPEEK_LOAD_TYPE_LIB_H_
#define TLBPEEK_LOAD_TYPE_LIB_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tlbpeek/type_library.h"

namespace tlbpeek {

// Files larger than this are refused with kOutOfMemory rather than read.
inline constexpr std::uintmax_t kMaxFileSize = std::uintmax_t{1} << 30;

// Makes a library from the bytes of a standalone type library in either on-disk format, such as
// a "TYPELIB" resource's. Returns kCantLoadLibrary when the bytes are neither format,
// kInvalidDataRead when the library is corrupt. `library` is set only on success.
HRESULT LoadStandaloneTypeLib(std::vector<std::uint8_t> bytes, std::unique_ptr<ITypeLib>* library);

// Makes a library from the bytes of a file: a standalone type library in
// either on-disk format, or a PE32/PE32+ file whose "TYPELIB" resource
// `resourceId` holds one. A standalone library ignores `resourceId`.
// Returns kCantLoadLibrary when the bytes are neither, kInvalidDataRead when
// the type library itself is corrupt. `library` is set only on success.
HRESULT LoadTypeLibFromBytes(std::vector<std::uint8_t> bytes, std::uint32_t resourceId,
                             std::unique_ptr<ITypeLib>* library);

// Loads the type library named by `path` (bytes as given on the command
// line). When no file has that name but the path ends with a backslash and a
// decimal number, the part before it names the file and the number selects
// its type-library resource; otherwise resource 1 is taken. Returns
// kCantLoadLibrary when the file cannot be read, kOutOfMemory for a file over
// kMaxFileSize, or a code of LoadTypeLibFromBytes. Reads the file whole and
// closes it before returning; any thread may call it.
HRESULT LoadTypeLib(const std::string& path, std::unique_ptr<ITypeLib>* library);

}  // namespace tlbpeek

#endif  // TLBPEEK_LOAD_TYPE_LIB_H_
