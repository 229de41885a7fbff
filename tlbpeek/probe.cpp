#include "tlbpeek/probe.h"

#include <memory>
#include <new>

#include "tlbpeek/load_type_lib.h"
#include "tlbpeek/message_table.h"

namespace tlbpeek {

namespace {

constexpr std::string_view kUsage = "Usage: tlbpeek [dll file name]\n";

void WriteFailure(const std::string& path, HRESULT code, std::ostream& out) {
  out << '[' << path << "]\t " << SystemMessageText(code) << '\n';
}

HRESULT FindFirstClass(const std::string& path, std::ostream& out) {
  std::unique_ptr<ITypeLib> library;
  HRESULT result = LoadTypeLib(path, &library);
  if (Failed(result)) return result;
  bool found = false;
  GUID classId;
  result = FindFirstComponentClass(*library, &found, &classId);
  if (Failed(result)) return result;
  if (found) out << '[' << path << "]\t" << FormatClassId(classId) << '\n';
  return kOk;
}

}  // namespace

void ProbeFile(const std::string& path, std::ostream& out) {
  HRESULT result = kOk;
  try {
    result = FindFirstClass(path, out);
  } catch (const std::bad_alloc&) {
    // Turning the exception into a code sends it down the same path as other failures, so
    // ProbeMain's loop goes on to the next file.
    result = kOutOfMemory;
  }
  if (Failed(result)) WriteFailure(path, result, out);
}

int ProbeMain(std::span<const std::string> arguments, std::ostream& out) {
  if (arguments.empty()) out << kUsage;
  for (const std::string& path : arguments) ProbeFile(path, out);
  out.flush();
  return 0;
}

}  // namespace tlbpeek
