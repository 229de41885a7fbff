// Asks the platform's own type-library loader what tlbpeek should answer, so
// that compare_with_loader.sh can hold the reader against it. Built with the
// mingw-w64 cross compiler and run under Wine.
//
// For each argument one line on standard output:
//   FILE<TAB>{guid}                    the first component class
//   FILE<TAB>none                      no component class
//   FILE<TAB>fail 0xXXXXXXXX STEP      a failure code and the call that gave it
//   FILE<TAB>crash 0xXXXXXXXX          the loader faulted (exception code)
// A crash ends the process, so the script gives each file its own run.
// windows.h must come before the other platform headers.
// clang-format off
#include <windows.h>
#include <oleauto.h>
// clang-format on

#include <cstdio>
#include <cwchar>

namespace {

const wchar_t* g_current = L"";

LONG WINAPI ReportCrash(EXCEPTION_POINTERS* pointers) {
  std::wprintf(L"%ls\tcrash 0x%08lx\n", g_current,
               static_cast<unsigned long>(pointers->ExceptionRecord->ExceptionCode));
  std::fflush(stdout);
  ExitProcess(3);
}

void ProbeOne(const wchar_t* path) {
  g_current = path;
  ITypeLib* library = nullptr;
  HRESULT result = LoadTypeLib(path, &library);
  if (FAILED(result)) {
    std::wprintf(L"%ls\tfail 0x%08lx LoadTypeLib\n", path, static_cast<unsigned long>(result));
    return;
  }
  const UINT count = library->GetTypeInfoCount();
  const wchar_t* failed_step = nullptr;
  bool found = false;
  for (UINT index = 0; index < count && !found && failed_step == nullptr; ++index) {
    ITypeInfo* info = nullptr;
    result = library->GetTypeInfo(index, &info);
    if (FAILED(result)) {
      failed_step = L"GetTypeInfo";
      break;
    }
    TYPEATTR* attr = nullptr;
    result = info->GetTypeAttr(&attr);
    if (FAILED(result)) {
      failed_step = L"GetTypeAttr";
    } else {
      if (attr->typekind == TKIND_COCLASS) {
        const GUID& id = attr->guid;
        std::wprintf(L"%ls\t{%08lx-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x}\n", path,
                     static_cast<unsigned long>(id.Data1), id.Data2, id.Data3, id.Data4[0],
                     id.Data4[1], id.Data4[2], id.Data4[3], id.Data4[4], id.Data4[5], id.Data4[6],
                     id.Data4[7]);
        found = true;
      }
      info->ReleaseTypeAttr(attr);
    }
    info->Release();
  }
  library->Release();
  if (failed_step != nullptr) {
    std::wprintf(L"%ls\tfail 0x%08lx %ls\n", path, static_cast<unsigned long>(result), failed_step);
  } else if (!found) {
    std::wprintf(L"%ls\tnone\n", path);
  }
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
  SetUnhandledExceptionFilter(ReportCrash);
  for (int i = 1; i < argc; ++i) {
    ProbeOne(argv[i]);
    std::fflush(stdout);
  }
  return 0;
}
