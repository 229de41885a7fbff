// The report list of a Qt dialog (a QTreeView over a ReportListModel) behind the ListView seam.
// Any thread: each request runs on the UI thread; once the view is gone it does nothing.
#ifndef FERROBOX_UI_QT_QT_LIST_VIEW_H_
#define FERROBOX_UI_QT_QT_LIST_VIEW_H_

#include <QPointer>
#include <QTreeView>

#include "window/window_services.h"

namespace ui::qt {

// Builds the list control of a dialog: report view, several rows selectable, no sorting, no
// columns yet, its rows in a ReportListModel that the view owns. parent owns the view.
QTreeView* CreateReportList(QWidget* parent);

class QtListView : public ListView {
 public:
  // view must come from CreateReportList.
  explicit QtListView(QTreeView* view);

  int GetItemCount() override;
  int InsertItem(int index, std::u16string_view text) override;
  bool SetItemText(int row, int column, std::u16string_view text) override;
  bool GetItemText(int row, int column, int capacity, std::u16string* text) override;
  bool DeleteItem(int row) override;
  bool DeleteAllItems() override;
  bool SetItemState(int row, std::uint32_t state, std::uint32_t mask) override;
  std::uint32_t GetItemState(int row, std::uint32_t mask) override;
  bool SetItemNote(int row, std::u16string_view note) override;
  int GetFocusedItem() override;
  void SetRedraw(bool redraw) override;
  // One trip to the UI thread for all the rows.
  int GetItems(int first, int count, int column, int capacity, std::uint32_t mask,
               std::vector<ItemRead>* items) override;
  // Column 0 stretches over the width the other columns leave; its own width is not used.
  bool InsertColumn(int position, std::u16string_view heading, int width) override;
  bool SetColumnWidth(int position, int width) override;
  int GetStringWidth(std::u16string_view text) override;
  std::uint32_t GetExtendedStyle() override;
  bool SetExtendedStyle(std::uint32_t style) override;

 private:
  QPointer<QTreeView> m_view;  // read on the UI thread only
};

}  // namespace ui::qt

#endif  // FERROBOX_UI_QT_QT_LIST_VIEW_H_
