/*
 * Checks that known error codes give a single line of system text, and that an unknown one falls
 * back to its number.
 */
#include <gtest/gtest.h>

#include "platform/process.h"
#include "platform/win32/win32.h"

namespace {

TEST(Win32ProcessTest, SystemErrorTextIsOneLineFromTheSystem) {
  for (const int error :
       {int{ERROR_FILE_NOT_FOUND}, int{ERROR_DISK_FULL}, int{ERROR_SHARING_VIOLATION},
        platform::kErrorOutOfMemory, platform::kErrorCancelled}) {
    SCOPED_TRACE(error);
    const std::u16string text = platform::SystemErrorText(error);
    EXPECT_FALSE(text.empty());
    EXPECT_EQ(text.find_first_of(u"\r\n"), std::u16string::npos);
    // This prefix marks the numeric fallback, so finding it would mean the system supplied no
    // text.
    EXPECT_FALSE(text.starts_with(u"Error "));
  }
  EXPECT_EQ(platform::SystemErrorText(0x3FFFFFFF), u"Error 1073741823");
}

}  // namespace
