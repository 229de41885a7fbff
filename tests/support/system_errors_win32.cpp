/*
 * Gives the shared test error numbers their values from the Win32 system error codes.
 */
#include <windows.h>

#include "tests/support/system_errors.h"

namespace test_support {

const int kErrorNotFound = ERROR_PATH_NOT_FOUND;
const int kErrorAccessDenied = ERROR_ACCESS_DENIED;
const int kErrorTooManyOpenFiles = ERROR_TOO_MANY_OPEN_FILES;

}  // namespace test_support
