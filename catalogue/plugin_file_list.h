// CPluginFileList: the logic behind the main dialog's file list, and ferrobox-cli's list too.
// One row per file below the plugin folder (relative name, size text, date text, tick mark). The
// list view's rows are the only store of names and ticks; the object keeps the folder and what
// the walks saw of each file. Most calls are for the UI thread; those marked "any thread" are
// for the packing workers.
#ifndef FERROBOX_CATALOGUE_PLUGIN_FILE_LIST_H_
#define FERROBOX_CATALOGUE_PLUGIN_FILE_LIST_H_

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "catalogue/file_name_list.h"
#include "catalogue/folder_walk.h"
#include "catalogue/recursive_find.h"
#include "catalogue/starting_tick.h"
#include "platform/find_file.h"
#include "window/window_services.h"

class CPluginFileList {
 public:
  // Column widths (the headings are in resources/texts.h).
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
  using Omissions = catalogue::ListOmissions;

  // The walks use enumerator, which must outlive the object.
  explicit CPluginFileList(platform::FileEnumerator& enumerator = platform::SystemFileEnumerator());
  ~CPluginFileList();
  CPluginFileList(const CPluginFileList&) = delete;
  CPluginFileList& operator=(const CPluginFileList&) = delete;

  // Takes the list view (shared with its window), inserts the three columns, and adds check
  // boxes and full-row selection. Widths: the constants above, scaled by the list font's base
  // unit over kReferenceBaseUnit; the size and date columns widen to their longest texts and
  // the name column gives up what they gain. Without a view (nullptr) the list stays empty and
  // its requests do nothing. Always true. REQUIRES: UI thread, once, before anything else.
  bool Init(std::shared_ptr<ui::ListView> listView);

  // Stores folder and replaces every row by one per file a walk of it yields, in walk order, up
  // to the row limit, ticked as StartingTicks says (hand-made ticks are lost), each with its note
  // (why it starts unticked, then its size). True; a folder that cannot be read leaves the list
  // empty. An empty folder: false, rows left alone. Walks on the calling thread. UI thread.
  bool ScanFolder(const std::u16string& folder);

  // Walks the stored folder again: rows of files still found keep their ticks and get fresh
  // texts; new files get rows with their starting ticks at their walk ordinal; rows of files not
  // found are removed (not after a failed walk, which says nothing of what it did not reach).
  // False (nothing done) when no folder is stored. Walks on the calling thread. UI thread.
  bool Refresh();

  // ScanFolder and Refresh with the walk on a thread of its own, so that the window stays
  // answerable: the list changes only in ContinueWalk, which the UI thread calls until it returns
  // true. A walk already under way is abandoned first. Same results as ScanFolder and Refresh.
  // UI thread.
  bool BeginScan(const std::u16string& folder);
  bool BeginRefresh();

  // Puts the rows the running walk has found into the list, for about budget; once the walk is
  // over and every row is in, finishes it (the names Windows cannot unpack, the rows of files
  // not found) and returns true. True at once when no walk runs. UI thread.
  bool ContinueWalk(std::chrono::milliseconds budget);

  // Whether a walk begun by BeginScan or BeginRefresh is still under way, and how many files it
  // has found. UI thread.
  bool Walking() const { return m_walk != nullptr; }
  std::size_t WalkFound() const;

  // Ends a running walk where it is: the rows it has listed stay (those whose names Windows cannot
  // unpack unticked), no row is removed, and LastOmissions() says abandoned. Returns at once: the
  // walk's thread winds down on its own. Nothing when no walk runs. UI thread.
  void AbandonWalk();

  // False after a walk was abandoned, until a scan or refresh runs to its end: the rows may then
  // miss files of the folder. UI thread.
  bool Complete() const { return m_complete; }

  // Forgets the folder and removes every row: for a folder path that cannot be used whole.
  // UI thread.
  void Clear();

  // What the last ScanFolder or Refresh left out (nothing after Clear). UI thread.
  const Omissions& LastOmissions() const { return m_omissions; }

  // How many of the names the last ScanFolder or Refresh listed Windows cannot unpack as they are
  // (catalogue/windows_names.h), ticked or not; 0 after Clear. UI thread.
  int WindowsNameIssues() const { return m_windowsNameIssues; }

  // Walks stop after this many rows (kDefaultRowLimit unless set). UI thread.
  void SetRowLimit(int rows) { m_rowLimit = rows; }
  int RowLimit() const { return m_rowLimit; }

  // Ticks (true) or clears every row. Always true. UI thread.
  bool SetAllChecks(bool checked);

  // Appends the column-0 names of the ticked rows, top to bottom, to names (not cleared first).
  // Reads through the list's requests, so any thread; rows that vanish meanwhile are skipped.
  // Always true.
  bool GetCheckedNames(catalogue::FileNameList* names);

  // The identities the walks saw of names, by name (those known; see CPluginPacker::SetListedIds).
  // Any thread.
  std::unordered_map<std::u16string, platform::FileId> ListedIds(
      const catalogue::FileNameList& names) const;

  // The row with the keyboard focus, else the first selected; -1 when none. UI thread.
  int FocusedRow() { return m_listView->GetFocusedItem(); }

  // Why row starts unticked (its note's reason), with its name; empty when it has no reason or
  // does not exist. UI thread.
  std::u16string RowReason(int row, std::u16string* name);

  // The rows, the ticked ones and their listed sizes, and the first ticked name that
  // qualifies (empty when none does). UI thread.
  struct Tally {
    int rows = 0;
    int ticked = 0;
    std::uint64_t tickedBytes = 0;
    std::u16string firstQualifying;
  };
  Tally CountTicks(const std::function<bool(std::u16string_view)>& qualifies);

  // Those of names whose row started unticked in the walk that listed it: ticked now, they were
  // ticked by hand (see CPluginPacker::SetDeliberateTicks). Any thread.
  std::unordered_set<std::u16string> StartedUnticked(const catalogue::FileNameList& names) const;

  // The sizes the walks saw of names, added up (names not listed count 0): what a pack of them
  // will read. Any thread.
  std::uint64_t ListedBytes(const catalogue::FileNameList& names) const;

  // Copies the folder given to the last ScanFolder (empty before any). Always true. Any thread.
  bool GetFolder(std::u16string* folder) const;

  // Reads row's column-0 text, cut to capacity - 1 code units. False (name emptied) when the row
  // does not exist. Any thread.
  bool GetRowName(int row, std::u16string* name, int capacity = kRowNameCapacity);

  // What the last walk that listed a file saw of it, beyond its row's texts.
  struct RowFacts {
    std::uint64_t bytes = 0;
    std::uint64_t modified = 0;    // 100-nanosecond ticks since 1601, UTC
    catalogue::TickReason reason;  // why it started unticked; kNone when it started ticked
    bool unreadFolder = false;     // a subfolder out of reach, listed as a row
    int folderError = 0;           // the system's error number for it
    // Why Windows cannot unpack the name, ticked or not.
    std::optional<catalogue::WindowsNameIssue> windowsName;
  };
  // The facts of the row named name; null when no row has that name. The pointer holds until
  // the next scan, refresh or Clear. UI thread.
  const RowFacts* FactsOf(std::u16string_view name) const;

 private:
  struct RowTexts {
    std::u16string size;
    std::u16string date;
    bool operator==(const RowTexts&) const = default;
  };
  enum class WalkMode { kScan, kRefresh };

  // Starts a walk of folder, on a thread of its own when onThread, else to the end at once.
  void StartWalk(const std::u16string& folder, WalkMode mode, bool onThread);
  // Puts one walked file into the list, at its walk ordinal.
  void Apply(catalogue::WalkedFile& file);
  // Ends the walk: unticks the new rows Windows cannot unpack (issues) and removes rows of
  // files not found (not for a partial walk).
  void FinishWalk(const std::vector<catalogue::WindowsNameIssue>& issues, bool whole);
  // Unticks the rows of a scan's files whose names Windows cannot unpack, from where the last
  // call stopped; false when outOfTime() said so before the last.
  bool UntickScanIssues(const std::vector<catalogue::WindowsNameIssue>& issues,
                        const std::function<bool()>& outOfTime);
  // Inserts a row for file at row: its relative name, size and date texts.
  void AddFileRow(int row, const catalogue::WalkedFile& file);
  void SetCheck(int row, bool checked);
  // Gives a new row its starting tick, and its note, which takes over file's texts.
  void SetStartingTick(int row, catalogue::WalkedFile& file);
  // Unticks a row that starts ticked but whose name Windows cannot unpack, saying why.
  void UntickWindowsName(int row, const catalogue::WindowsNameIssue& issue);
  struct RowNote;
  // Sets the row's note: why it started unticked, if it did, then its exact size.
  void ShowNote(int row, const RowNote& note);

  std::shared_ptr<ui::ListView> m_listView;
  // Written on the UI thread, read by packing workers that may outlive a cancelled dialog while
  // the author rescans, hence the lock.
  std::u16string m_folder;
  mutable std::mutex m_folderMutex;
  platform::FileEnumerator& m_enumerator;
  // What the packing workers ask of each listed file as last walked: written on the UI thread.
  // One entry a file, so that a walk pays one node and one search for all three.
  struct Listed {
    platform::FileId id;
    std::uint64_t bytes = 0;
    bool startedUnticked = false;
  };
  std::map<std::u16string, Listed, std::less<>> m_listed;
  mutable std::mutex m_listedMutex;
  Omissions m_omissions;
  int m_windowsNameIssues = 0;
  // What each row's note says, by name, and the texts the row shows. UI thread.
  struct RowNote {
    RowFacts facts;
    std::u16string reason;  // empty for a row that started ticked
    RowTexts texts;
    unsigned walkNumber = 0;  // the last walk that listed or found the file
  };
  // A tree: a hash table would stop the window while it rehashes a long list at once.
  std::map<std::u16string, RowNote, std::less<>> m_notes;
  int m_rowLimit = kDefaultRowLimit;

  // The walk under way (none when null) and what it is for.
  std::unique_ptr<catalogue::FolderWalk> m_walk;
  WalkMode m_walkMode = WalkMode::kScan;
  catalogue::FileNameList m_walked;  // its files put into the list so far, in walk order
  bool m_walkOver = false;           // every file of the walk is in the list
  std::size_t m_nextRow = 0;         // where a scan's unticking goes on
  std::size_t m_nextIssue = 0;
  unsigned m_walkNumber = 0;     // counts the walks begun
  std::size_t m_foundAgain = 0;  // rows listed before a refresh that it found again
  // Kept rows whose file changed on disk since its texts (or its note's size) were made.
  std::set<std::u16string> m_changed;
  std::set<std::u16string, std::less<>> m_added;  // rows a refresh added
  // Abandoned walks winding down; each is joined once over, the rest when the list goes.
  std::vector<std::unique_ptr<catalogue::FolderWalk>> m_abandoned;
  bool m_complete = true;
};

#endif  // FERROBOX_CATALOGUE_PLUGIN_FILE_LIST_H_
