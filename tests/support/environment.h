// The process's environment, as tests change it for the code under test.
#ifndef FERROBOX_TESTS_SUPPORT_ENVIRONMENT_H_
#define FERROBOX_TESTS_SUPPORT_ENVIRONMENT_H_

#include <string>

namespace test_support {

// The variable naming the folder for temporary files (TMPDIR on POSIX, TMP on Windows).
extern const char* const kTemporaryFolderVariable;

// Sets a variable; an empty value removes it.
void SetEnvironment(const char* name, const std::string& value);

}  // namespace test_support

#endif  // FERROBOX_TESTS_SUPPORT_ENVIRONMENT_H_
