/*
 * Gives the shared test error numbers their values from POSIX errno codes.
 */
#include <errno.h>

#include "tests/support/system_errors.h"

namespace test_support {

const int kErrorNotFound = ENOENT;
const int kErrorAccessDenied = EACCES;
const int kErrorTooManyOpenFiles = EMFILE;

}  // namespace test_support
