// The windowless list held to the seam's contract, as every backend is.
#include "window/memory_list_view.h"

#include "window/list_view_contract_test.h"

namespace ui {
namespace {

// Holds the concrete type, since Close is not part of the ListView interface that Make returns.
struct MemoryListBackend {
  std::shared_ptr<ListView> Make() {
    m_view = std::make_shared<MemoryListView>();
    return m_view;
  }
  void Destroy() { m_view->Close(); }

  std::shared_ptr<MemoryListView> m_view;
};

INSTANTIATE_TYPED_TEST_SUITE_P(Memory, ListViewContractTest, MemoryListBackend);

TEST(MemoryListViewTest, FindsRowsByTheirWholeName) {
  MemoryListView list;
  list.InsertColumn(0, u"name", 10);
  list.InsertItem(0, u"a\\b.txt");
  list.InsertItem(1, u"a\\b");
  // Row 0 starts with the same text, so a prefix match would give 0 here; the next line shows that
  // case counts.
  EXPECT_EQ(list.FindItem(u"a\\b"), 1);
  EXPECT_EQ(list.FindItem(u"A\\B"), -1);
  EXPECT_TRUE(list.SetItemNote(1, u"why"));
  EXPECT_EQ(list.GetItemNote(1), u"why");
  list.Close();
  EXPECT_EQ(list.FindItem(u"a\\b"), -1);
}

}  // namespace
}  // namespace ui
