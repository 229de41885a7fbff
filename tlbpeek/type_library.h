// The type-library operations the probe uses, in the shape of the platform's
// type-library services: a library gives a count of type descriptions, each
// description gives an attribute record with its kind and identifier.
#ifndef TLBPEEK_TYPE_LIBRARY_H_
#define TLBPEEK_TYPE_LIBRARY_H_

#include <cstdint>
#include <memory>
#include <vector>

#include "tlbpeek/byte_reader.h"
#include "tlbpeek/hresult.h"

namespace tlbpeek {

struct GUID {
  std::uint32_t Data1 = 0;
  std::uint16_t Data2 = 0;
  std::uint16_t Data3 = 0;
  std::uint8_t Data4[8] = {};
};

enum TYPEKIND : std::uint32_t {
  TKIND_ENUM = 0,
  TKIND_RECORD = 1,
  TKIND_MODULE = 2,
  TKIND_INTERFACE = 3,
  TKIND_DISPATCH = 4,
  TKIND_COCLASS = 5,
  TKIND_ALIAS = 6,
  TKIND_UNION = 7,
  TKIND_MAX = 8,
};

// The two fields of the platform's attribute record that the probe reads.
struct TYPEATTR {
  TYPEKIND typekind = TKIND_ENUM;
  GUID guid;
};

// One type description of a loaded library. Holds a share of the library's
// bytes, so it stays valid after the library is gone. Single-threaded use.
class ITypeInfo {
 public:
  virtual ~ITypeInfo() = default;
  // Fills `attr` from the stored description; returns kInvalidDataRead when
  // the description's kind or identifier cannot be read.
  virtual HRESULT GetTypeAttr(TYPEATTR* attr) const = 0;
};

// A loaded type library. Single-threaded use.
class ITypeLib {
 public:
  virtual ~ITypeLib() = default;
  virtual std::uint32_t GetTypeInfoCount() const = 0;
  // Makes the description at `index` (0-based, in the library's order); the
  // caller owns it. Returns kElementNotFound for an index at or past the
  // count and kInvalidDataRead when the stored description is corrupt.
  virtual HRESULT GetTypeInfo(std::uint32_t index, std::unique_ptr<ITypeInfo>* info) const = 0;
};

// The bytes of one type library, shared by the library and its descriptions.
using LibraryBytes = std::shared_ptr<const std::vector<std::uint8_t>>;

// Reads a GUID in its stored little-endian layout.
bool ReadGuid(ByteReader& reader, GUID* guid);

// Examines the descriptions of `library` in index order up to the first component class, and no
// further. Returns the first failure code on the way; otherwise kOk, with `*found` telling
// whether there is a component class and `*classId` its id.
HRESULT FindFirstComponentClass(const ITypeLib& library, bool* found, GUID* classId);

}  // namespace tlbpeek

#endif  // TLBPEEK_TYPE_LIBRARY_H_
