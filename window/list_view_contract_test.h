// The ListView contract of window_services.h as a GoogleTest suite that every implementation
// instantiates with a backend type of its own:
//
//   struct Backend {
//     std::shared_ptr<ui::ListView> Make();  // an empty list with no columns, on the UI thread
//     void Destroy();                        // the list's window goes
//   };
//   INSTANTIATE_TYPED_TEST_SUITE_P(Name, ListViewContractTest, Backend);
//
// The tests run on the thread that owns the list (the UI thread).
#ifndef FERROBOX_WINDOW_LIST_VIEW_CONTRACT_TEST_H_
#define FERROBOX_WINDOW_LIST_VIEW_CONTRACT_TEST_H_

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "window/window_services.h"

namespace ui {

template <class Backend>
class ListViewContractTest : public ::testing::Test {
 protected:
  // Two columns, check boxes, no rows.
  void SetUp() override {
    m_list = m_backend.Make();
    ASSERT_NE(m_list, nullptr);
    ASSERT_TRUE(m_list->InsertColumn(0, u"name", 100));
    ASSERT_TRUE(m_list->InsertColumn(1, u"size", 50));
    ASSERT_TRUE(m_list->SetExtendedStyle(kListCheckBoxes));
  }

  // Column-0 texts, top to bottom.
  std::vector<std::u16string> Texts() {
    std::vector<std::u16string> texts;
    std::u16string text;
    for (int row = 0; m_list->GetItemText(row, 0, 100, &text); ++row) texts.push_back(text);
    EXPECT_EQ(int(texts.size()), m_list->GetItemCount());
    return texts;
  }

  Backend m_backend;
  std::shared_ptr<ListView> m_list;
};

TYPED_TEST_SUITE_P(ListViewContractTest);

TYPED_TEST_P(ListViewContractTest, RowsStayInInsertionOrderAndMoveAroundInsertsAndDeletes) {
  ListView& list = *this->m_list;
  EXPECT_EQ(list.InsertItem(0, u"b"), 0);
  EXPECT_EQ(list.InsertItem(0, u"a"), 0);
  EXPECT_EQ(list.InsertItem(2, u"d"), 2);
  EXPECT_EQ(list.InsertItem(2, u"c"), 2);
  EXPECT_EQ(list.InsertItem(5, u"beyond"), -1);
  EXPECT_EQ(list.InsertItem(-1, u"before"), -1);
  EXPECT_EQ(this->Texts(), (std::vector<std::u16string>{u"a", u"b", u"c", u"d"}));
  EXPECT_TRUE(list.DeleteItem(1));
  EXPECT_FALSE(list.DeleteItem(3));
  EXPECT_EQ(this->Texts(), (std::vector<std::u16string>{u"a", u"c", u"d"}));
  EXPECT_TRUE(list.DeleteAllItems());
  EXPECT_EQ(list.GetItemCount(), 0);
}

// A cell of a row or column that does not exist is refused, and a read empties the text.
TYPED_TEST_P(ListViewContractTest, CellsOutsideTheRowsAndColumnsAreRefused) {
  ListView& list = *this->m_list;
  list.InsertItem(0, u"a");
  EXPECT_TRUE(list.SetItemText(0, 1, u"5K"));
  struct Case {
    int row, column;
  } const outside[] = {{1, 0}, {-1, 0}, {0, 2}, {0, -1}};
  for (const Case& c : outside) {
    std::u16string text = u"stale";
    EXPECT_FALSE(list.SetItemText(c.row, c.column, u"x")) << c.row << "," << c.column;
    EXPECT_FALSE(list.GetItemText(c.row, c.column, 10, &text)) << c.row << "," << c.column;
    EXPECT_EQ(text, u"") << c.row << "," << c.column;
  }
  std::u16string text;
  EXPECT_TRUE(list.GetItemText(0, 1, 10, &text));
  EXPECT_EQ(text, u"5K");
}

TYPED_TEST_P(ListViewContractTest, ReadsAreCutToCapacityLessOne) {
  ListView& list = *this->m_list;
  list.InsertItem(0, u"文件名称.txt");
  std::u16string text;
  EXPECT_TRUE(list.GetItemText(0, 0, 5, &text));
  EXPECT_EQ(text, u"文件名称");
  EXPECT_TRUE(list.GetItemText(0, 0, 1, &text));
  EXPECT_EQ(text, u"");
}

// With check boxes a new row has a clear box; the tick is the state image, and a row whose state
// image is cleared has no box at all.
TYPED_TEST_P(ListViewContractTest, TheTickMarkIsTheStateImage) {
  ListView& list = *this->m_list;
  list.InsertItem(0, u"a");
  list.InsertItem(1, u"b");
  EXPECT_EQ(list.GetItemState(0, kStateImageMask), kStateUnchecked);
  EXPECT_TRUE(list.SetItemState(0, kStateChecked, kStateImageMask));
  EXPECT_TRUE(list.SetItemState(1, 0, kStateImageMask));
  EXPECT_EQ(list.GetItemState(0, kStateImageMask), kStateChecked);
  EXPECT_EQ(list.GetItemState(1, kStateImageMask), 0u);
  EXPECT_FALSE(list.SetItemState(2, kStateChecked, kStateImageMask));
  EXPECT_EQ(list.GetItemState(2, kStateImageMask), 0u);
}

TYPED_TEST_P(ListViewContractTest, GetItemsReadsWithinTheRowsAndColumnsThatExist) {
  ListView& list = *this->m_list;
  for (int row = 0; row < 3; ++row) list.InsertItem(row, u"row" + std::u16string(1, u'0' + row));
  list.SetItemState(1, kStateChecked, kStateImageMask);
  std::vector<ListView::ItemRead> items;
  EXPECT_EQ(list.GetItems(1, 10, 0, 4, kStateImageMask, &items), 2);
  EXPECT_EQ(list.GetItems(3, 1, 0, 4, kStateImageMask, &items), 0);
  EXPECT_EQ(list.GetItems(0, 3, 2, 4, kStateImageMask, &items), 0);
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].text, u"row");
  EXPECT_EQ(items[0].state, kStateChecked);
  EXPECT_EQ(items[1].state, kStateUnchecked);
}

TYPED_TEST_P(ListViewContractTest, TheExtendedStyleIsReplacedWhole) {
  ListView& list = *this->m_list;
  EXPECT_TRUE(list.SetExtendedStyle(kListCheckBoxes | kListFullRowSelect));
  EXPECT_EQ(list.GetExtendedStyle(), kListCheckBoxes | kListFullRowSelect);
  EXPECT_TRUE(list.SetExtendedStyle(kListFullRowSelect));
  EXPECT_EQ(list.GetExtendedStyle(), kListFullRowSelect);
  EXPECT_TRUE(list.SetColumnWidth(1, 80));
  EXPECT_FALSE(list.SetColumnWidth(2, 80));
  EXPECT_LT(list.GetStringWidth(u"ab"), list.GetStringWidth(u"abcd"));
}

// A worker may hold the list after its window went: every request then does nothing.
TYPED_TEST_P(ListViewContractTest, AListWhoseWindowWentDoesNothing) {
  ListView& list = *this->m_list;
  list.InsertItem(0, u"a");
  this->m_backend.Destroy();
  std::u16string text = u"stale";
  std::vector<ListView::ItemRead> items;
  EXPECT_EQ(list.GetItemCount(), 0);
  EXPECT_EQ(list.InsertItem(0, u"b"), -1);
  EXPECT_FALSE(list.SetItemText(0, 0, u"x"));
  EXPECT_FALSE(list.GetItemText(0, 0, 10, &text));
  EXPECT_EQ(text, u"");
  EXPECT_EQ(list.GetItemState(0, kStateImageMask), 0u);
  EXPECT_EQ(list.GetItems(0, 1, 0, 10, kStateImageMask, &items), 0);
  EXPECT_FALSE(list.DeleteAllItems());
}

REGISTER_TYPED_TEST_SUITE_P(ListViewContractTest,
                            RowsStayInInsertionOrderAndMoveAroundInsertsAndDeletes,
                            CellsOutsideTheRowsAndColumnsAreRefused, ReadsAreCutToCapacityLessOne,
                            TheTickMarkIsTheStateImage,
                            GetItemsReadsWithinTheRowsAndColumnsThatExist,
                            TheExtendedStyleIsReplacedWhole, AListWhoseWindowWentDoesNothing);

}  // namespace ui

#endif  // FERROBOX_WINDOW_LIST_VIEW_CONTRACT_TEST_H_
