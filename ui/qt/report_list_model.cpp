/*
 * Answers a Qt view from plain rows in memory and signals it when they change. A user's tick takes
 * the same road as a program's, since setData hands it to SetStateImage. Changes to the number of
 * rows or columns must stay between their begin and end calls, or attached views and persistent
 * indexes fall out of step with the vectors. m_checkBoxes decides the mark a new row starts with;
 * after that the mark is the row's own.
 */
#include "ui/qt/report_list_model.h"

#include <algorithm>

namespace ui::qt {

ReportListModel::ReportListModel(QObject* parent) : QAbstractTableModel(parent) {}

int ReportListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : int(m_rows.size());
}

int ReportListModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : int(m_headings.size());
}

QVariant ReportListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || !HasRow(index.row())) return {};
  const Row& row = m_rows[index.row()];
  if (role == Qt::DisplayRole && index.column() < int(row.cells.size())) {
    return row.cells[index.column()];
  }
  // A long relative name is cut by its column; the whole of it shows over any cell of the row.
  if (role == Qt::ToolTipRole && !row.cells.empty()) {
    return row.note.isEmpty() ? row.cells[0] : row.cells[0] + u'\n' + row.note;
  }
  // A row at kNoCheckBox falls through to an empty QVariant, so the view draws no box;
  // Qt::Unchecked would draw an empty one.
  if (role == Qt::CheckStateRole && index.column() == 0 && row.image != kNoCheckBox) {
    return row.image == kTicked ? Qt::Checked : Qt::Unchecked;
  }
  return {};
}

bool ReportListModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (role != Qt::CheckStateRole || !index.isValid() || index.column() != 0 || !m_checkBoxes) {
    return false;
  }
  // Anything but Unchecked counts as ticked, Qt::PartiallyChecked included.
  return SetStateImage(index.row(),
                       value.toInt() == int(Qt::Unchecked) ? int(kClear) : int(kTicked));
}

Qt::ItemFlags ReportListModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  Qt::ItemFlags result = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  if (index.column() == 0 && m_checkBoxes) result |= Qt::ItemIsUserCheckable;
  return result;
}

QVariant ReportListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 &&
      section < int(m_headings.size())) {
    return m_headings[section];
  }
  // Vertical headers get Qt's default text, the section number counted from 1.
  return QAbstractTableModel::headerData(section, orientation, role);
}

bool ReportListModel::SetNote(int row, const QString& note) {
  if (!HasRow(row)) return false;
  m_rows[row].note = note;
  const QModelIndex first = index(row, 0);
  // The tooltip is the same over the whole row, so the range spans its columns.
  emit dataChanged(first, index(row, std::max(columnCount() - 1, 0)), {Qt::ToolTipRole});
  return true;
}

bool ReportListModel::InsertRow(int index, const QString& text) {
  if (index < 0 || index > int(m_rows.size())) return false;
  Row row;
  // At least one cell is made, so text has a place even before the first column exists.
  row.cells.resize(std::max<std::size_t>(m_headings.size(), 1));
  row.cells[0] = text;
  row.image = m_checkBoxes ? kClear : kNoCheckBox;
  beginInsertRows(QModelIndex(), index, index);
  m_rows.insert(m_rows.begin() + index, std::move(row));
  endInsertRows();
  return true;
}

bool ReportListModel::SetText(int row, int column, const QString& text) {
  if (!HasRow(row) || column < 0 || column >= int(m_rows[row].cells.size())) return false;
  m_rows[row].cells[column] = text;
  const QModelIndex cell = index(row, column);
  emit dataChanged(cell, cell, {Qt::DisplayRole});
  return true;
}

const QString* ReportListModel::Text(int row, int column) const {
  if (!HasRow(row) || column < 0 || column >= int(m_rows[row].cells.size())) return nullptr;
  return &m_rows[row].cells[column];
}

bool ReportListModel::RemoveRow(int row) {
  if (!HasRow(row)) return false;
  beginRemoveRows(QModelIndex(), row, row);
  m_rows.erase(m_rows.begin() + row);
  endRemoveRows();
  return true;
}

// A reset makes views drop their selection and current cell, so an empty list skips it. Headings
// and the check box setting stay.
void ReportListModel::RemoveAllRows() {
  if (m_rows.empty()) return;
  beginResetModel();
  m_rows.clear();
  endResetModel();
}

bool ReportListModel::SetStateImage(int row, int image) {
  if (!HasRow(row)) return false;
  // Images out of range are pulled in: 5 becomes kTicked (2), -1 becomes kNoCheckBox (0).
  const StateImage clamped = StateImage(std::clamp(image, 0, int(kTicked)));
  // An unchanged mark counts as success but sends no signal, which spares the view a redraw.
  if (m_rows[row].image == clamped) return true;
  m_rows[row].image = clamped;
  const QModelIndex cell = index(row, 0);
  emit dataChanged(cell, cell, {Qt::CheckStateRole});
  return true;
}

ReportListModel::StateImage ReportListModel::GetStateImage(int row) const {
  return HasRow(row) ? m_rows[row].image : kNoCheckBox;
}

void ReportListModel::InsertColumn(int position, const QString& heading) {
  // With two columns, -1 inserts at 0 and 9 inserts at 2, after the last.
  position = std::clamp(position, 0, int(m_headings.size()));
  beginInsertColumns(QModelIndex(), position, position);
  m_headings.insert(m_headings.begin() + position, heading);
  // Rows made before the first column have their one cell already.
  for (Row& row : m_rows) {
    if (row.cells.size() < m_headings.size()) row.cells.insert(row.cells.begin() + position, {});
  }
  endInsertColumns();
}

void ReportListModel::SetCheckBoxes(bool on) {
  if (on == m_checkBoxes) return;
  m_checkBoxes = on;
  for (Row& row : m_rows) {
    if (!on) {
      row.image = kNoCheckBox;
    } else if (row.image == kNoCheckBox) {
      // Only rows without a mark are cleared: one set to kTicked while check boxes were off stays
      // ticked.
      row.image = kClear;
    }
  }
  // Flags change with the check boxes, so every cell of column 0 is told.
  if (!m_rows.empty()) emit dataChanged(index(0, 0), index(int(m_rows.size()) - 1, 0));
}

}  // namespace ui::qt
