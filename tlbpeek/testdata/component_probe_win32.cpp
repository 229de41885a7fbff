// Asks the system's own loader what the component reader should find in an image, so that
// compare_components_with_loader.sh can hold the reader against it. Built with the mingw-w64
// cross compilers and run under Wine, one build per machine.
//
// For each argument one line on standard output:
//   FILE<TAB>noload 0xCODE                   the loader refuses the image
//   FILE<TAB>com 0|1[<TAB>tlbID:{guid}|tlbID:none|tlbID:fail ...]
// listing the numeric TYPELIB resources in the order the loader enumerates them.
// windows.h must come before the other platform headers.
// clang-format off
#include <windows.h>
#include <oleauto.h>
// clang-format on

#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

namespace {

BOOL CALLBACK CollectId(HMODULE, LPCWSTR, LPWSTR name, LONG_PTR list) {
  if (IS_INTRESOURCE(name)) {
    reinterpret_cast<std::vector<unsigned>*>(list)->push_back(
        static_cast<unsigned>(reinterpret_cast<ULONG_PTR>(name)));
  }
  return TRUE;
}

void FirstClass(const std::wstring& path) {
  ITypeLib* library = nullptr;
  if (FAILED(LoadTypeLib(path.c_str(), &library))) {
    std::wprintf(L"fail");
    return;
  }
  const UINT count = library->GetTypeInfoCount();
  bool found = false;
  bool failed = false;
  for (UINT index = 0; index < count && !found && !failed; ++index) {
    ITypeInfo* info = nullptr;
    TYPEATTR* attr = nullptr;
    if (FAILED(library->GetTypeInfo(index, &info))) {
      failed = true;
      break;
    }
    if (FAILED(info->GetTypeAttr(&attr))) {
      failed = true;
    } else {
      if (attr->typekind == TKIND_COCLASS) {
        const GUID& g = attr->guid;
        std::wprintf(L"{%08lx-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x}",
                     static_cast<unsigned long>(g.Data1), g.Data2, g.Data3, g.Data4[0], g.Data4[1],
                     g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
        found = true;
      }
      info->ReleaseTypeAttr(attr);
    }
    info->Release();
  }
  library->Release();
  if (failed) {
    std::wprintf(L"fail");
  } else if (!found) {
    std::wprintf(L"none");
  }
}

void ProbeOne(const wchar_t* path) {
  HMODULE module = LoadLibraryW(path);
  if (module == nullptr) {
    std::wprintf(L"%ls\tnoload 0x%08lx\n", path, static_cast<unsigned long>(GetLastError()));
    return;
  }
  bool com = GetProcAddress(module, "DllGetClassObject") != nullptr;
  std::vector<unsigned> ids;
  EnumResourceNamesW(module, L"TYPELIB", CollectId, reinterpret_cast<LONG_PTR>(&ids));
  FreeLibrary(module);
  std::wprintf(L"%ls\tcom %d", path, com ? 1 : 0);
  for (unsigned id : ids) {
    std::wprintf(L"\ttlb%u:", id);
    FirstClass(std::wstring(path) + L"\\" + std::to_wstring(id));
  }
  std::wprintf(L"\n");
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
  for (int i = 1; i < argc; ++i) {
    ProbeOne(argv[i]);
    std::fflush(stdout);
  }
  return 0;
}
