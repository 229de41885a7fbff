// CPluginFileList: the logic behind the main dialog's file list. One row per file below the plugin
// folder (relative name, size text, date text, tick mark); the list control's rows are the only
// store of names and tick marks, the object keeps only the folder path.
#ifndef FERROBOX_CATALOGUE_PLUGIN_FILE_LIST_H_
#define FERROBOX_CATALOGUE_PLUGIN_FILE_LIST_H_

#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "catalogue/file_name_list.h"
#include "catalogue/recursive_find.h"
#include "catalogue/starting_tick.h"
#include "platform/find_file.h"
#include "window/window_services.h"

class CPluginFileList {
 public:
  // Column headings and widths.
  static constexpr char16_t kNameHeading[] = u"文件名";
  static constexpr char16_t kSizeHeading[] = u"文件大小";
  static constexpr char16_t kDateHeading[] = u"修改日期";
  // Widths in pixels of a font whose horizontal base unit is kReferenceBaseUnit; Init scales them
  // by the list font's own base unit, as dialog units scale the controls.
  static constexpr int kNameWidth = 190;
  static constexpr int kDateWidth = 100;
  static constexpr int kHeadingPadding = 15;  // added to the size heading's text width
  static constexpr int kReferenceBaseUnit = 6;
  // Capacity, in code units with the terminator, of a row name read for the packing job.
  static constexpr int kRowNameCapacity = 1024;
  // Rows read from the list per request: few trips to the UI thread, each of them short.
  static constexpr int kRowsPerRead = 4096;
  // A walk stops listing here, so that a huge tree (a whole disk) cannot grow the list without
  // bound.
  static constexpr int kDefaultRowLimit = 200000;

  // What the last scan or refresh left out of the list, by reason.
  struct Omissions {
    int tooLong = 0;        // relative names longer than 259 code units
    int backslash = 0;      // names holding a backslash
    int revisited = 0;      // folders met again through a link, entered only once
    bool rowLimit = false;  // the walk stopped at the row limit
    // Lines of .ferroboxignore that could not be used (the first by its number; 0 for the file).
    int ignoreProblems = 0;
    int firstIgnoreLine = 0;
    // The walk stopped where the system failed to read a folder (too many open files, a failing
    // disk): that folder ("" for the plugin folder itself), and the system's reason.
    bool walkFailed = false;
    std::u16string failedFolder;
    std::u16string failure;
    bool Any() const {
      return tooLong + backslash + revisited + ignoreProblems > 0 || rowLimit || walkFailed;
    }
  };

  // The walks use enumerator, which must outlive the object.
  explicit CPluginFileList(platform::FileEnumerator& enumerator = platform::SystemFileEnumerator());
  ~CPluginFileList();
  CPluginFileList(const CPluginFileList&) = delete;
  CPluginFileList& operator=(const CPluginFileList&) = delete;

  // Takes the list control (shared with its dialog window), inserts the columns "文件名" (190
  // pixels), "文件大小" (its heading's width + 15) and "修改日期" (100), each pixel figure scaled
  // by the list font's base unit over kReferenceBaseUnit, the date column at least as wide as
  // the longest date text and the size column as the longest size text (ten digits and "K"), each
  // with the heading padding (the name column giving up what the other two gain, so the three
  // fill the same width), and adds check boxes and full-row
  // selection to the extended style. Called once, on the UI thread, before anything else.
  // Without a control (nullptr) the list stays empty and its requests do nothing. Always true.
  bool Init(std::shared_ptr<ui::ListView> listView);

  // Stores folder; when it is empty returns false and leaves the rows alone. Otherwise replaces
  // every row by one per file that a walk of the folder yields, in walk order, up to the row
  // limit, ticked as StartingTicks says (hand-made tick marks are lost), each with its note (why it
  // starts unticked, if it does, then its size in bytes), and returns true; a folder that cannot
  // be read leaves the list empty.
  // UI thread.
  bool ScanFolder(const std::u16string& folder);

  // Walks the stored folder again: rows of files still found keep their tick marks and get their
  // size and date texts brought up to date, new files get rows with default tick marks at their
  // walk ordinal, rows of files not found are removed afterwards (not when the walk failed, which
  // says nothing of the files it did not reach). False (nothing done) when no folder is stored.
  // UI thread.
  bool Refresh();

  // Forgets the folder and removes every row: for a folder path that cannot be used whole.
  // UI thread.
  void Clear();

  // What the last ScanFolder or Refresh left out (nothing after Clear). UI thread.
  const Omissions& LastOmissions() const { return m_omissions; }

  // How many of the names the last ScanFolder or Refresh listed Windows cannot unpack as they are
  // (catalogue/host_names.h), ticked or not; 0 after Clear. UI thread.
  int HostNameIssues() const { return m_hostNameIssues; }

  // Walks stop after this many rows (kDefaultRowLimit unless set). UI thread.
  void SetRowLimit(int rows) { m_rowLimit = rows; }
  int RowLimit() const { return m_rowLimit; }

  // Ticks (true) or clears every row. Always true. UI thread.
  bool SetAllChecks(bool checked);

  // Appends the column-0 names of the ticked rows, top to bottom, to names (not cleared first).
  // Reads through the list's requests, so any thread; rows that vanish meanwhile are skipped.
  // Always true.
  bool GetCheckedNames(catalogue::FileNameList* names);

  // Copies the folder given to the last ScanFolder (empty before any). Always true. Any thread.
  bool GetFolder(std::u16string* folder) const;

  // Inserts a row for file at row: its relative name, "%dK" and "%d-%d-%d %d:%d" (UTC) texts.
  // Always true. UI thread.
  bool AddFileRow(int row, const catalogue::FoundFile& file);

  // Reads row's column-0 text, cut to capacity - 1 code units. False (name emptied) when the row
  // does not exist. Any thread.
  bool GetRowName(int row, std::u16string* name, int capacity = kRowNameCapacity);

 private:
  void SetCheck(int row, bool checked);
  // Gives a new row its starting tick, and its note.
  void SetStartingTick(int row, const catalogue::StartingTicks& ticks,
                       const catalogue::FoundFile& file);
  // Unticks a row that starts ticked but whose name Windows cannot unpack, saying why.
  void UntickHostName(int row, const catalogue::HostNameIssue& issue);
  // Sets the row's note from m_notes: why it started unticked, if it did, then its exact size.
  void ShowNote(int row, const std::u16string& name);
  // Starts a walk of folder that counts what it leaves out into m_omissions, and reads the
  // folder's ignore file into *ticks.
  void BeginWalk(CRecursiveFind* find, const std::u16string& folder,
                 catalogue::StartingTicks* ticks);
  // Notes in m_omissions where and why the walk failed; false when it did not.
  bool NoteWalkFailure(const CRecursiveFind& find);

  std::shared_ptr<ui::ListView> m_listView;
  // Written on the UI thread, read by packing workers that may outlive a cancelled dialog while
  // the author rescans, hence the lock.
  std::u16string m_folder;
  mutable std::mutex m_folderMutex;
  platform::FileEnumerator& m_enumerator;
  Omissions m_omissions;
  int m_hostNameIssues = 0;
  // What each row's note says, by name. UI thread.
  struct RowNote {
    std::uint64_t bytes = 0;
    std::u16string reason;  // empty for a row that started ticked
  };
  std::unordered_map<std::u16string, RowNote> m_notes;
  int m_rowLimit = kDefaultRowLimit;
};

#endif  // FERROBOX_CATALOGUE_PLUGIN_FILE_LIST_H_
