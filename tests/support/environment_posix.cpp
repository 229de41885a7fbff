/*
 * Sets or removes one variable of the process environment through the POSIX calls.
 */
#include <stdlib.h>

#include "tests/support/environment.h"

namespace test_support {

const char* const kTemporaryFolderVariable = "TMPDIR";

void SetEnvironment(const char* name, const std::string& value) {
  if (value.empty()) {
    unsetenv(name);
  } else {
    // The 1 replaces an existing value.
    setenv(name, value.c_str(), 1);
  }
}

}  // namespace test_support
