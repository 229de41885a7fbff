// The system's error numbers that tests make their fakes fail with, for the code under test to
// tell apart as the real system's failures.
#ifndef FERROBOX_TESTS_SUPPORT_SYSTEM_ERRORS_H_
#define FERROBOX_TESTS_SUPPORT_SYSTEM_ERRORS_H_

namespace test_support {

extern const int kErrorNotFound;          // no such file or folder
extern const int kErrorAccessDenied;      // not permitted to this user
extern const int kErrorTooManyOpenFiles;  // the process's open-file limit is reached

}  // namespace test_support

#endif  // FERROBOX_TESTS_SUPPORT_SYSTEM_ERRORS_H_
