#include <stdlib.h>

#include "tests/support/environment.h"

namespace test_support {

const char* const kTemporaryFolderVariable = "TMP";

// The C runtime's copy, which getenv reads, and the system's, which GetTempPathW reads, both
// change: _putenv_s updates the two.
void SetEnvironment(const char* name, const std::string& value) { _putenv_s(name, value.c_str()); }

}  // namespace test_support
