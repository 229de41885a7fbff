/*
 * Decodes a stored GUID and finds a library's first component class, working only through the
 * abstract library and description interfaces.
 */
#include "tlbpeek/type_library.h"

namespace tlbpeek {

bool ReadGuid(ByteReader& reader, GUID* guid) {
  // Reading through a copy leaves the caller's reader and `*guid` untouched when any of the 16
  // bytes (4 + 2 + 2 + 8) cannot be read.
  ByteReader copy = reader;
  GUID value;
  if (!copy.ReadU32(&value.Data1) || !copy.ReadU16(&value.Data2) || !copy.ReadU16(&value.Data3)) {
    return false;
  }
  for (std::uint8_t& byte : value.Data4) {
    if (!copy.ReadU8(&byte)) return false;
  }
  *guid = value;
  reader = copy;
  return true;
}

HRESULT FindFirstComponentClass(const ITypeLib& library, bool* found, GUID* classId) {
  *found = false;
  std::uint32_t count = library.GetTypeInfoCount();
  for (std::uint32_t index = 0; index < count; ++index) {
    std::unique_ptr<ITypeInfo> info;
    HRESULT result = library.GetTypeInfo(index, &info);
    if (Failed(result)) return result;
    TYPEATTR attr;
    result = info->GetTypeAttr(&attr);
    if (Failed(result)) return result;
    if (attr.typekind == TKIND_COCLASS) {
      *found = true;
      *classId = attr.guid;
      break;
    }
  }
  // Also reached without a match, as for an empty library; `*classId` then keeps the caller's
  // value.
  return kOk;
}

}  // namespace tlbpeek
