// tlbpeek on Windows: the platform's own type-library loader answers, and the
// system's message table gives the failure texts.
#define NOMINMAX
#define WIN32_LEAN_AND_MEAN
// clang-format off
#include <windows.h>
#include <oleauto.h>
// clang-format on

#include <cstdio>
#include <string>

#include "tlbpeek/class_id.h"

namespace {

// Releases a COM interface when the probe of one argument ends.
template <typename Interface>
class ComReference {
 public:
  ComReference() = default;
  ComReference(const ComReference&) = delete;
  ComReference& operator=(const ComReference&) = delete;
  ~ComReference() {
    if (m_pointer != nullptr) m_pointer->Release();
  }
  Interface** Receive() { return &m_pointer; }
  Interface* operator->() const { return m_pointer; }

 private:
  Interface* m_pointer = nullptr;
};

// The attribute record belongs to its description and goes back to it.
class TypeAttrReference {
 public:
  explicit TypeAttrReference(ITypeInfo* info) : m_info(info) {}
  TypeAttrReference(const TypeAttrReference&) = delete;
  TypeAttrReference& operator=(const TypeAttrReference&) = delete;
  ~TypeAttrReference() {
    if (m_attr != nullptr) m_info->ReleaseTypeAttr(m_attr);
  }
  TYPEATTR** Receive() { return &m_attr; }
  const TYPEATTR* operator->() const { return m_attr; }

 private:
  ITypeInfo* m_info;
  TYPEATTR* m_attr = nullptr;
};

void WriteFailure(const wchar_t* path, HRESULT code) {
  wchar_t* text = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_ALLOCATE_BUFFER,
      nullptr, static_cast<DWORD>(code), MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT),
      reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::wprintf(L"[%ls]\t %ls\n", path, length != 0 && text != nullptr ? text : L"");
  if (text != nullptr) LocalFree(text);
}

HRESULT FindFirstClass(const wchar_t* path) {
  ComReference<ITypeLib> library;
  HRESULT result = LoadTypeLib(path, library.Receive());
  if (FAILED(result)) return result;
  const UINT count = library->GetTypeInfoCount();
  for (UINT index = 0; index < count; ++index) {
    ComReference<ITypeInfo> info;
    result = library->GetTypeInfo(index, info.Receive());
    if (FAILED(result)) return result;
    TypeAttrReference attr(info.operator->());
    result = info->GetTypeAttr(attr.Receive());
    if (FAILED(result)) return result;
    if (attr->typekind == TKIND_COCLASS) {
      const std::string id = tlbpeek::FormatClassId(attr->guid);
      const std::wstring wideId(id.begin(), id.end());
      std::wprintf(L"[%ls]\t%ls\n", path, wideId.c_str());
      break;
    }
  }
  return S_OK;
}

}  // namespace

// No CoInitialize: the type-library functions work without it.
int wmain(int argc, wchar_t** argv) {
  if (argc < 2) std::wprintf(L"Usage: tlbpeek [dll file name]\n");
  for (int index = 1; index < argc; ++index) {
    const HRESULT result = FindFirstClass(argv[index]);
    if (FAILED(result)) WriteFailure(argv[index], result);
  }
  std::fflush(stdout);
  return 0;
}
