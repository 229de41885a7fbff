#include <gtest/gtest.h>
#include <sys/stat.h>

#include "descriptor/plugin_descriptor.h"
#include "platform/text.h"
#include "tests/support/temp_tree.h"

namespace {

using test_support::TempTree;
using test_support::Utf8;

// The file is opened without waiting: a FIFO used to block the pack for good.
TEST(DescriptorFileTest, AFifoIsRefusedWithoutWaiting) {
  TempTree tree;
  const auto fifo = tree.Root() / "fifo.b.c.xml";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const auto reduced = descriptor::ReduceDescriptorFile(platform::Utf8ToUtf16(Utf8(fifo)));
  EXPECT_FALSE(reduced.status.ok());
  EXPECT_EQ(reduced.message, u"配置文件读取错误，请检查配置文件格式");
}

}  // namespace
