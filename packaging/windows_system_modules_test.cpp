#include "packaging/windows_system_modules.h"

#include <gtest/gtest.h>

namespace packaging {
namespace {

TEST(WindowsSystemModulesTest, TellsWhoseAModuleIs) {
  const struct {
    const char* name;
    ModuleOwner owner;
  } kCases[] = {
      {"KERNEL32.dll", ModuleOwner::kWindows},
      {"oleaut32.DLL", ModuleOwner::kWindows},
      {"msvcrt.dll", ModuleOwner::kWindows},
      {"ucrtbase.dll", ModuleOwner::kWindows},
      {"mfc42u.dll", ModuleOwner::kWindows},
      {"msvcp60.dll", ModuleOwner::kWindows},
      {"winspool.drv", ModuleOwner::kWindows},
      {"api-ms-win-crt-runtime-l1-1-0.dll", ModuleOwner::kWindows},
      {"API-MS-Win-Core-Synch-L1-2-0.dll", ModuleOwner::kWindows},
      {"ext-ms-win-ntuser-window-l1-1-0.dll", ModuleOwner::kWindows},
      {"VCRUNTIME140.dll", ModuleOwner::kVisualCppRuntime},
      {"vcruntime140_1.dll", ModuleOwner::kVisualCppRuntime},
      {"MSVCP140.dll", ModuleOwner::kVisualCppRuntime},
      {"msvcp140d.dll", ModuleOwner::kVisualCppRuntime},
      {"msvcr120.dll", ModuleOwner::kVisualCppRuntime},
      {"MSVCR100.dll", ModuleOwner::kVisualCppRuntime},
      {"msvcp110.dll", ModuleOwner::kVisualCppRuntime},
      {"msvcr90.dll", ModuleOwner::kVisualCppRuntime},
      {"concrt140.dll", ModuleOwner::kVisualCppRuntime},
      {"vcomp140.dll", ModuleOwner::kVisualCppRuntime},
      {"mfc140u.dll", ModuleOwner::kVisualCppRuntime},
      // Redistributables of others, and names that only look like the system's.
      {"d3dx9_43.dll", ModuleOwner::kNone},
      {"xinput1_3.dll", ModuleOwner::kNone},
      {"libwinpthread-1.dll", ModuleOwner::kNone},
      {"zlib1.dll", ModuleOwner::kNone},
      {"kernel32", ModuleOwner::kNone},
      {"kernel32.dll.dll", ModuleOwner::kNone},
      {"api-foo.dll", ModuleOwner::kNone},
      {"helper.dll", ModuleOwner::kNone},
      {"", ModuleOwner::kNone},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(OwnerOfModule(c.name), c.owner) << c.name;
  }
}

}  // namespace
}  // namespace packaging
