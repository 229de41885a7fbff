// The class-id text both roads of the probe print: the reader's own GUID
// record on Linux, the platform's GUID on Windows.
#ifndef TLBPEEK_CLASS_ID_H_
#define TLBPEEK_CLASS_ID_H_

#include <cstdio>
#include <string>

namespace tlbpeek {

// Formats a GUID-shaped record (Data1, Data2, Data3, Data4[8]) as
// "{%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x}": lower case, zero-padded.
template <typename Guid>
std::string FormatClassId(const Guid& guid) {
  char text[40];
  std::snprintf(text, sizeof text, "{%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x}",
                static_cast<unsigned>(guid.Data1), static_cast<unsigned>(guid.Data2),
                static_cast<unsigned>(guid.Data3), static_cast<unsigned>(guid.Data4[0]),
                static_cast<unsigned>(guid.Data4[1]), static_cast<unsigned>(guid.Data4[2]),
                static_cast<unsigned>(guid.Data4[3]), static_cast<unsigned>(guid.Data4[4]),
                static_cast<unsigned>(guid.Data4[5]), static_cast<unsigned>(guid.Data4[6]),
                static_cast<unsigned>(guid.Data4[7]));
  return text;
}

}  // namespace tlbpeek

#endif  // TLBPEEK_CLASS_ID_H_
