/*
 * Checks the open-file limit against a changed soft limit, and the error texts for a known and an
 * unknown number.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cerrno>

#include "platform/process.h"

namespace {

TEST(ProcessTest, OpenFileLimitFollowsTheSoftLimit) {
  struct rlimit saved {};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
  // Copied so that the hard limit stays as it was; the soft one can then be raised again without
  // privileges.
  struct rlimit lowered = saved;
  lowered.rlim_cur = 100;
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &lowered), 0);
  EXPECT_EQ(platform::OpenFileLimit(), 100u);
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);
}

TEST(ProcessTest, SystemErrorTextIsTheSystemsOwn) {
  EXPECT_EQ(platform::SystemErrorText(ENOSPC), u"No space left on device");
  EXPECT_FALSE(platform::SystemErrorText(123456).empty());
}

}  // namespace
