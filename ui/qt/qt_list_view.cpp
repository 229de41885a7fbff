#include "ui/qt/qt_list_view.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <algorithm>
#include <optional>

#include "ui/qt/ui_thread.h"

namespace ui::qt {
namespace {

constexpr char kExtendedStyleProperty[] = "ferroboxExtendedStyle";

QStandardItemModel* ModelOf(QTreeView* view) {
  return static_cast<QStandardItemModel*>(view->model());
}

std::uint32_t ExtendedStyleOf(QTreeView* view) {
  return view->property(kExtendedStyleProperty).toUInt();
}

void GiveCheckBox(QStandardItem* item) {
  item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
  if (!item->data(Qt::CheckStateRole).isValid()) item->setCheckState(Qt::Unchecked);
}

QStandardItem* NewCell(const QString& text) {
  auto* item = new QStandardItem(text);
  item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
  return item;
}

}  // namespace

QTreeView* CreateReportList(QWidget* parent) {
  auto* view = new QTreeView(parent);
  auto* model = new QStandardItemModel(0, 0, view);
  view->setModel(model);
  view->setRootIsDecorated(false);
  view->setItemsExpandable(false);
  view->setUniformRowHeights(true);
  view->setSortingEnabled(false);
  view->setAllColumnsShowFocus(true);
  view->setSelectionMode(QAbstractItemView::ExtendedSelection);
  view->setSelectionBehavior(QAbstractItemView::SelectItems);
  view->setEditTriggers(QAbstractItemView::NoEditTriggers);
  view->setTabKeyNavigation(false);
  view->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  view->header()->setStretchLastSection(false);
  view->header()->setSectionsMovable(false);
  view->header()->setSectionsClickable(false);
  view->header()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  view->setProperty(kExtendedStyleProperty, 0u);
  return view;
}

QtListView::QtListView(QTreeView* view) : m_view(view) {}

int QtListView::GetItemCount() {
  return OnUiThread([this] { return m_view ? ModelOf(m_view)->rowCount() : 0; });
}

int QtListView::InsertItem(int index, std::u16string_view text) {
  return OnUiThread([&]() -> int {
    if (!m_view) return -1;
    QStandardItemModel* model = ModelOf(m_view);
    if (index < 0 || index > model->rowCount()) return -1;
    QList<QStandardItem*> cells;
    cells.append(NewCell(ToQString(text)));
    for (int column = 1; column < model->columnCount(); ++column) cells.append(NewCell({}));
    if (ExtendedStyleOf(m_view) & kListCheckBoxes) GiveCheckBox(cells.front());
    model->insertRow(index, cells);
    return index;
  });
}

bool QtListView::SetItemText(int row, int column, std::u16string_view text) {
  return OnUiThread([&] {
    if (!m_view) return false;
    QStandardItem* item = ModelOf(m_view)->item(row, column);
    if (item == nullptr) return false;
    item->setText(ToQString(text));
    return true;
  });
}

bool QtListView::GetItemText(int row, int column, int capacity, std::u16string* text) {
  const std::optional<std::u16string> cell = OnUiThread([&]() -> std::optional<std::u16string> {
    if (!m_view || capacity <= 0) return std::nullopt;
    QStandardItem* item = ModelOf(m_view)->item(row, column);
    if (item == nullptr) return std::nullopt;
    return ToU16(item->text().left(capacity - 1));
  });
  *text = cell.value_or(std::u16string());
  return cell.has_value();
}

bool QtListView::DeleteItem(int row) {
  return OnUiThread([&] {
    if (!m_view || row < 0 || row >= ModelOf(m_view)->rowCount()) return false;
    return ModelOf(m_view)->removeRow(row);
  });
}

bool QtListView::DeleteAllItems() {
  return OnUiThread([&] {
    if (!m_view) return false;
    QStandardItemModel* model = ModelOf(m_view);
    return model->rowCount() == 0 || model->removeRows(0, model->rowCount());
  });
}

bool QtListView::SetItemState(int row, std::uint32_t state, std::uint32_t mask) {
  return OnUiThread([&] {
    if (!m_view) return false;
    QStandardItem* item = ModelOf(m_view)->item(row, 0);
    if (item == nullptr) return false;
    if (mask & kStateImageMask) {
      switch ((state & kStateImageMask) >> 12) {
        case 0:
          item->setData(QVariant(), Qt::CheckStateRole);
          break;
        case 1:
          item->setCheckState(Qt::Unchecked);
          break;
        default:
          item->setCheckState(Qt::Checked);
          break;
      }
    }
    return true;
  });
}

std::uint32_t QtListView::GetItemState(int row, std::uint32_t mask) {
  return OnUiThread([&]() -> std::uint32_t {
    if (!m_view) return 0;
    QStandardItem* item = ModelOf(m_view)->item(row, 0);
    if (item == nullptr || !item->data(Qt::CheckStateRole).isValid()) return 0;
    return (item->checkState() == Qt::Unchecked ? kStateUnchecked : kStateChecked) & mask;
  });
}

bool QtListView::InsertColumn(int position, std::u16string_view heading, int width) {
  return OnUiThread([&] {
    if (!m_view || position < 0) return false;
    QStandardItemModel* model = ModelOf(m_view);
    position = std::min(position, model->columnCount());
    if (!model->insertColumn(position)) return false;
    for (int row = 0; row < model->rowCount(); ++row) model->setItem(row, position, NewCell({}));
    model->setHorizontalHeaderItem(position, new QStandardItem(ToQString(heading)));
    m_view->setColumnWidth(position, width);
    return true;
  });
}

bool QtListView::SetColumnWidth(int position, int width) {
  return OnUiThread([&] {
    if (!m_view || position < 0 || position >= ModelOf(m_view)->columnCount()) return false;
    m_view->setColumnWidth(position, width);
    return true;
  });
}

int QtListView::GetStringWidth(std::u16string_view text) {
  return OnUiThread(
      [&] { return m_view ? QFontMetrics(m_view->font()).horizontalAdvance(ToQString(text)) : 0; });
}

std::uint32_t QtListView::GetExtendedStyle() {
  return OnUiThread([&]() -> std::uint32_t { return m_view ? ExtendedStyleOf(m_view) : 0; });
}

bool QtListView::SetExtendedStyle(std::uint32_t style) {
  return OnUiThread([&] {
    if (!m_view) return false;
    m_view->setProperty(kExtendedStyleProperty, style);
    m_view->setSelectionBehavior((style & kListFullRowSelect) ? QAbstractItemView::SelectRows
                                                              : QAbstractItemView::SelectItems);
    QStandardItemModel* model = ModelOf(m_view);
    for (int row = 0; row < model->rowCount(); ++row) {
      QStandardItem* item = model->item(row, 0);
      if (style & kListCheckBoxes) {
        GiveCheckBox(item);
      } else {
        item->setFlags(item->flags() & ~Qt::ItemIsUserCheckable);
        item->setData(QVariant(), Qt::CheckStateRole);
      }
    }
    return true;
  });
}

}  // namespace ui::qt
