// ListedFolder: a plugin folder as the desktop lists it. The commands take their rows from the
// desktop's CPluginFileList over a list kept in memory, so that starting ticks, reasons, names
// Windows cannot unpack, omissions and the row limit follow the desktop's one road; ticking a row
// is ticking its box. Owned by one command; one thread.
#ifndef FERROBOX_CLI_LISTED_FOLDER_H_
#define FERROBOX_CLI_LISTED_FOLDER_H_

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "catalogue/plugin_file_list.h"
#include "window/memory_list_view.h"

namespace cli {

class ListedFolder {
 public:
  // One row as the list shows it.
  struct Row {
    std::u16string name;
    std::u16string sizeText;
    std::u16string dateText;
    bool ticked = false;
    const CPluginFileList::RowFacts* facts = nullptr;  // never null for a listed row
  };

  // Lists folder (a readable folder's absolute path) now, on this thread.
  explicit ListedFolder(const std::u16string& folder);

  const CPluginFileList::Omissions& Omissions() const { return m_list.LastOmissions(); }
  int RowLimit() const { return m_list.RowLimit(); }

  // Every row, top to bottom.
  std::vector<Row> Rows();

  // Ticks or clears the box of the row named name; false when no row has that name.
  bool SetTick(std::u16string_view name, bool ticked);

  // The names of the ticked rows, top to bottom, with the identities the walk saw of them.
  catalogue::FileNameList TickedNames();
  std::unordered_map<std::u16string, platform::FileId> ListedIds(
      const catalogue::FileNameList& names) const;

  // The facts of a listed row; null for a name not listed.
  const CPluginFileList::RowFacts* FactsOf(std::u16string_view name) const {
    return m_list.FactsOf(name);
  }

 private:
  std::shared_ptr<ui::MemoryListView> m_view = std::make_shared<ui::MemoryListView>();
  CPluginFileList m_list;
};

// The row limit lists use: the desktop's, unless FERROBOX_ROW_LIMIT holds a smaller positive
// number (for tests that need more files than the limit without a huge tree).
int ListRowLimit();

}  // namespace cli

#endif  // FERROBOX_CLI_LISTED_FOLDER_H_
