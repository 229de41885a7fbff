// Whose a module that a Windows image imports is, told by its name alone: one that Windows ships
// (a system DLL, or an API set, which the loader maps onto one), the Visual C++ runtime (which a
// machine has only once its redistributable is installed), or neither. Pure; any thread.
#ifndef FERROBOX_PACKAGING_WINDOWS_SYSTEM_MODULES_H_
#define FERROBOX_PACKAGING_WINDOWS_SYSTEM_MODULES_H_

#include <string>
#include <string_view>

namespace packaging {

enum class ModuleOwner {
  kNone,              // neither: the package has to bring it
  kWindows,           // a DLL of the system, or an API set (api-ms-*, ext-ms-*)
  kVisualCppRuntime,  // vcruntime140.dll, msvcp140.dll, msvcr120.dll and the like
};

// Compares without regard to ASCII case, as the loader does.
ModuleOwner OwnerOfModule(std::string_view name);

// name with A to Z made lower case: the form in which the loader compares module names and
// package paths are matched against them.
std::string LowerAscii(std::string_view name);

}  // namespace packaging

#endif  // FERROBOX_PACKAGING_WINDOWS_SYSTEM_MODULES_H_
