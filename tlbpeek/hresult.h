// Result codes in the platform's HRESULT shape, and the failure codes the
// type-library reader reports.
#ifndef TLBPEEK_HRESULT_H_
#define TLBPEEK_HRESULT_H_

#include <cstdint>

namespace tlbpeek {

using HRESULT = std::int32_t;

// A code is a failure when it is negative; positive codes are successes.
constexpr bool Failed(HRESULT code) { return code < 0; }

constexpr HRESULT kOk = 0;  // S_OK
// E_OUTOFMEMORY: the file is too large to be held in memory.
constexpr HRESULT kOutOfMemory = static_cast<HRESULT>(0x8007000EU);
// TYPE_E_INVDATAREAD: a type library whose structure is truncated or corrupt.
constexpr HRESULT kInvalidDataRead = static_cast<HRESULT>(0x80028018U);
// TYPE_E_ELEMENTNOTFOUND: a type description index at or past the count.
constexpr HRESULT kElementNotFound = static_cast<HRESULT>(0x8002802BU);
// TYPE_E_CANTLOADLIBRARY: no such file, or neither a type library nor a PE
// file holding the requested type-library resource.
constexpr HRESULT kCantLoadLibrary = static_cast<HRESULT>(0x80029C4AU);

}  // namespace tlbpeek

#endif  // TLBPEEK_HRESULT_H_
