/*
 * Decodes a GUID from 4 + 2 + 2 + 8 = 16 stored bytes.
 */
#include "tlbpeek/type_library.h"

namespace tlbpeek {

bool ReadGuid(ByteReader& reader, GUID* guid) {
  // Reads advance this copy, so a failure partway leaves the caller's reader and guid untouched.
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

}  // namespace tlbpeek
