// Helpers shared by the tests of the two type-library readers.
#ifndef TLBPEEK_LIBRARY_TEST_UTIL_H_
#define TLBPEEK_LIBRARY_TEST_UTIL_H_

#include <memory>
#include <string>
#include <vector>

#include "tlbpeek/probe.h"
#include "tlbpeek/type_library.h"

namespace tlbpeek {

// Walks every description of `library`, collecting kinds and class ids as
// "kind:{guid}"; stops at the first failure and returns its code.
inline HRESULT DescribeAll(const ITypeLib& library, std::vector<std::string>* lines) {
  for (std::uint32_t index = 0; index < library.GetTypeInfoCount(); ++index) {
    std::unique_ptr<ITypeInfo> info;
    HRESULT result = library.GetTypeInfo(index, &info);
    if (Failed(result)) return result;
    TYPEATTR attr;
    result = info->GetTypeAttr(&attr);
    if (Failed(result)) return result;
    lines->push_back(std::to_string(attr.typekind) + ":" + FormatClassId(attr.guid));
  }
  return kOk;
}

// Opens `bytes` with `open` and walks all descriptions; the first failure code.
template <typename Open>
HRESULT OpenAndDescribe(std::vector<std::uint8_t> bytes, Open open) {
  std::unique_ptr<ITypeLib> library;
  HRESULT result =
      open(std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes)), &library);
  if (Failed(result)) return result;
  std::vector<std::string> lines;
  return DescribeAll(*library, &lines);
}

}  // namespace tlbpeek

#endif  // TLBPEEK_LIBRARY_TEST_UTIL_H_
