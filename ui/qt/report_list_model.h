// ReportListModel: the rows of a report list with check boxes, held as plain row structs (cell
// texts and a tick mark), for a view of 100,000 rows and more. Rows stay in insertion order;
// nothing sorts them. UI thread only (QtListView carries other threads' requests over).
#ifndef FERROBOX_UI_QT_REPORT_LIST_MODEL_H_
#define FERROBOX_UI_QT_REPORT_LIST_MODEL_H_

#include <QAbstractTableModel>
#include <QString>
#include <vector>

namespace ui::qt {

class ReportListModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  // A row's tick mark, as the index of its state image.
  enum StateImage : unsigned char { kNoCheckBox = 0, kClear = 1, kTicked = 2 };

  explicit ReportListModel(QObject* parent = nullptr);

  // What a view asks. Column 0 carries the check box while check boxes are on; the author's
  // tick (space or click) arrives through setData. Every cell's tooltip is its row's column-0
  // text, followed on a line of its own by the row's note when it has one.
  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  // What the list's requests need. Each returns false (changing nothing) when the row or column
  // does not exist.
  // Inserts a row at index (0 <= index <= rowCount) with text in column 0 and empty other cells;
  // it gets a clear box while check boxes are on, none otherwise.
  bool InsertRow(int index, const QString& text);
  bool SetText(int row, int column, const QString& text);
  // The cell's text; nullptr when there is no such cell. Valid until the rows change.
  const QString* Text(int row, int column) const;
  bool RemoveRow(int row);
  void RemoveAllRows();
  // Sets the note shown under the row's name in its tooltip; empty removes it.
  bool SetNote(int row, const QString& note);
  // Sets one row's tick mark (any image above kTicked counts as kTicked).
  bool SetStateImage(int row, int image);
  // The row's tick mark; kNoCheckBox when the row does not exist.
  StateImage GetStateImage(int row) const;
  // Inserts an empty column with heading at position (clamped to the column count).
  void InsertColumn(int position, const QString& heading);
  // Turning check boxes on gives every row without one a clear box; turning them off removes
  // every tick mark.
  void SetCheckBoxes(bool on);

 private:
  struct Row {
    std::vector<QString> cells;  // one per column
    QString note;
    StateImage image = kNoCheckBox;
  };

  bool HasRow(int row) const { return row >= 0 && row < int(m_rows.size()); }

  std::vector<Row> m_rows;
  std::vector<QString> m_headings;
  bool m_checkBoxes = false;
};

}  // namespace ui::qt

#endif  // FERROBOX_UI_QT_REPORT_LIST_MODEL_H_
