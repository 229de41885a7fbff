/*
 * Answers list requests by running a lambda through OnUiThread, where it looks at the guarded view
 * pointer and then reads or changes the view's ReportListModel or the view itself. Cell texts,
 * notes and tick marks live in the model, while column widths, selection and the extended style
 * live on the view. Tick marks cross this boundary as state bits, and the small helpers convert
 * them to and from the model's image index. CreateReportList must have built the view, because the
 * other code relies on the model and property it installs.
 */
#include "ui/qt/qt_list_view.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <algorithm>
#include <optional>

#include "ui/qt/report_list_model.h"
#include "ui/qt/ui_thread.h"

namespace ui::qt {
namespace {

// Kept as a property of the view, so it lasts as long as the view and not just as long as one
// QtListView.
constexpr char kExtendedStyleProperty[] = "ferroboxExtendedStyle";

// The cast is unchecked: it holds only while the view keeps the model that CreateReportList gave
// it.
ReportListModel* ModelOf(QTreeView* view) { return static_cast<ReportListModel*>(view->model()); }

std::uint32_t ExtendedStyleOf(QTreeView* view) {
  return view->property(kExtendedStyleProperty).toUInt();
}

// A row's state image index sits in the state bits of kStateImageMask.
constexpr int kStateImageShift = 12;
// For example, kTicked (2) becomes 2 << 12 = 0x2000 and kClear (1) becomes 0x1000.
std::uint32_t StateBits(ReportListModel::StateImage image) {
  return std::uint32_t(image) << kStateImageShift;
}
// Masking comes before the shift so that unrelated state bits cannot end up in the index.
int StateImageOf(std::uint32_t state) { return int((state & kStateImageMask) >> kStateImageShift); }

// capacity counts a terminator, so 5 keeps at most 4 UTF-16 units and 1 keeps none. Callers must
// reject capacity <= 0 first: QString::left returns the whole string for a negative length.
std::u16string Cut(const QString& text, int capacity) { return ToU16(text.left(capacity - 1)); }

}  // namespace

QTreeView* CreateReportList(QWidget* parent) {
  auto* view = new QTreeView(parent);
  view->setModel(new ReportListModel(view));
  view->setRootIsDecorated(false);
  view->setItemsExpandable(false);
  // Spares the view from measuring each row, which matters with very long lists.
  view->setUniformRowHeights(true);
  view->setSortingEnabled(false);
  view->setAllColumnsShowFocus(true);
  view->setSelectionMode(QAbstractItemView::ExtendedSelection);
  // Matches the extended style of 0 stored below; SetExtendedStyle changes the two together.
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
  // The pointer is tested inside the lambda, on the UI thread, so the view cannot be deleted
  // between the test and its use.
  return OnUiThread([this] { return m_view ? ModelOf(m_view)->rowCount() : 0; });
}

int QtListView::InsertItem(int index, std::u16string_view text) {
  return OnUiThread([&]() -> int {
    if (!m_view || !ModelOf(m_view)->InsertRow(index, ToQString(text))) return -1;
    return index;
  });
}

bool QtListView::SetItemText(int row, int column, std::u16string_view text) {
  return OnUiThread(
      [&] { return m_view && ModelOf(m_view)->SetText(row, column, ToQString(text)); });
}

// The optional tells an empty cell (true) from a missing one (false); in both cases *text is
// overwritten. The text is copied on the UI thread because the model's pointer is valid only until
// the rows change.
bool QtListView::GetItemText(int row, int column, int capacity, std::u16string* text) {
  const std::optional<std::u16string> cell = OnUiThread([&]() -> std::optional<std::u16string> {
    if (!m_view || capacity <= 0) return std::nullopt;
    const QString* found = ModelOf(m_view)->Text(row, column);
    if (found == nullptr) return std::nullopt;
    return Cut(*found, capacity);
  });
  *text = cell.value_or(std::u16string());
  return cell.has_value();
}

bool QtListView::DeleteItem(int row) {
  return OnUiThread([&] { return m_view && ModelOf(m_view)->RemoveRow(row); });
}

bool QtListView::DeleteAllItems() {
  return OnUiThread([&] {
    if (!m_view) return false;
    ModelOf(m_view)->RemoveAllRows();
    return true;
  });
}

// Only the state image is applied. Other bits in mask are ignored, and the call still returns true
// for an existing row.
bool QtListView::SetItemState(int row, std::uint32_t state, std::uint32_t mask) {
  return OnUiThread([&] {
    if (!m_view) return false;
    ReportListModel* model = ModelOf(m_view);
    if (row < 0 || row >= model->rowCount()) return false;
    if (mask & kStateImageMask) model->SetStateImage(row, StateImageOf(state));
    return true;
  });
}

// A missing row reads as kNoCheckBox and so gives 0, the same as a row without a check box.
std::uint32_t QtListView::GetItemState(int row, std::uint32_t mask) {
  return OnUiThread([&]() -> std::uint32_t {
    return m_view ? StateBits(ModelOf(m_view)->GetStateImage(row)) & mask : 0;
  });
}

int QtListView::GetFocusedItem() {
  return OnUiThread([this] {
    if (!m_view) return -1;
    if (const QModelIndex current = m_view->currentIndex(); current.isValid()) return current.row();
    // Without a current cell, the first selected index in Qt's order is used, which need not be
    // the topmost row.
    const QModelIndexList selected = m_view->selectionModel()->selectedIndexes();
    return selected.isEmpty() ? -1 : selected.first().row();
  });
}

void QtListView::SetRedraw(bool redraw) {
  OnUiThread([&] {
    if (m_view) m_view->setUpdatesEnabled(redraw);
  });
}

bool QtListView::SetItemNote(int row, std::u16string_view note) {
  return OnUiThread([&] { return m_view && ModelOf(m_view)->SetNote(row, ToQString(note)); });
}

// Appends to items, keeping what is already there, and returns the number of rows added. A column
// that does not exist ends the loop at the first row, giving 0.
int QtListView::GetItems(int first, int count, int column, int capacity, std::uint32_t mask,
                         std::vector<ItemRead>* items) {
  // Filled on the UI thread into a local vector, handed over after the call returns.
  std::vector<ItemRead> read = OnUiThread([&] {
    std::vector<ItemRead> rows;
    if (!m_view || capacity <= 0 || first < 0 || count <= 0) return rows;
    const ReportListModel* model = ModelOf(m_view);
    const int end = std::min(model->rowCount(), first + count);
    if (first >= end) return rows;
    rows.reserve(std::size_t(end - first));
    for (int row = first; row < end; ++row) {
      const QString* text = model->Text(row, column);
      if (text == nullptr) break;
      rows.push_back({Cut(*text, capacity), StateBits(model->GetStateImage(row)) & mask});
    }
    return rows;
  });
  const int readCount = int(read.size());
  items->insert(items->end(), std::make_move_iterator(read.begin()),
                std::make_move_iterator(read.end()));
  return readCount;
}

bool QtListView::InsertColumn(int position, std::u16string_view heading, int width) {
  return OnUiThread([&] {
    if (!m_view || position < 0) return false;
    ReportListModel* model = ModelOf(m_view);
    // A position past the end appends: 5 with two columns becomes 2. It is clamped here as well as
    // in the model so that setColumnWidth below addresses the new column.
    position = std::min(position, model->columnCount());
    model->InsertColumn(position, ToQString(heading));
    m_view->setColumnWidth(position, width);
    // The name column takes the room the others leave, also once the vertical scroll bar shows,
    // so that sizes and dates are never pushed out of sight; whole names show as tooltips.
    for (int section = 0; section < model->columnCount(); ++section) {
      // Every section is set again because inserting at 0 moves the former first column to 1,
      // where it must stop stretching.
      m_view->header()->setSectionResizeMode(
          section, section == 0 ? QHeaderView::Stretch : QHeaderView::Interactive);
    }
    return true;
  });
}

// True means that the column exists, not that its width changed.
bool QtListView::SetColumnWidth(int position, int width) {
  return OnUiThread([&] {
    if (!m_view || position < 0 || position >= ModelOf(m_view)->columnCount()) return false;
    // Sizing the stretching column would keep it at that size until the view is next resized.
    if (m_view->header()->sectionResizeMode(position) != QHeaderView::Stretch) {
      m_view->setColumnWidth(position, width);
    }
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

// Replaces the whole style, so a caller that wants to keep earlier bits must pass them again.
// Leaving out kListCheckBoxes removes every tick mark, and setting it later brings back clear
// boxes only.
bool QtListView::SetExtendedStyle(std::uint32_t style) {
  return OnUiThread([&] {
    if (!m_view) return false;
    m_view->setProperty(kExtendedStyleProperty, style);
    m_view->setSelectionBehavior((style & kListFullRowSelect) ? QAbstractItemView::SelectRows
                                                              : QAbstractItemView::SelectItems);
    ModelOf(m_view)->SetCheckBoxes(style & kListCheckBoxes);
    return true;
  });
}

}  // namespace ui::qt
