// In-memory stand-ins for the window seam, for tests of the dialog logic: rows and texts kept in
// memory, messages delivered by the test, which plays the UI thread. Every request is carried out
// at once under the object's lock, so a worker thread may use them while the test reads them.
#ifndef FERROBOX_WINDOW_FAKE_WINDOW_SERVICES_H_
#define FERROBOX_WINDOW_FAKE_WINDOW_SERVICES_H_

#include <chrono>
#include <condition_variable>
#include <functional>
#include <iterator>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "window/window_services.h"

namespace ui {

class FakeListView : public ListView {
 public:
  struct Row {
    std::u16string texts[3];
    std::uint32_t state = 0;
    std::u16string note;
  };
  struct Column {
    std::u16string heading;
    int width = 0;
  };

  // Text widths are 7 pixels per code unit.
  static constexpr int kPixelsPerUnit = 7;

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
  bool InsertColumn(int position, std::u16string_view heading, int width) override;
  bool SetColumnWidth(int position, int width) override;
  int GetStringWidth(std::u16string_view text) override;
  std::uint32_t GetExtendedStyle() override;
  bool SetExtendedStyle(std::uint32_t style) override;

  // Test side.
  void SetFocusedItem(int row);
  std::vector<Row> Rows();
  std::vector<Column> Columns();
  // Column-0 texts, top to bottom, each prefixed "+" when ticked and "-" when clear.
  std::vector<std::u16string> Listing();
  // The window is gone: from now on every request does nothing.
  void Destroy();
  // Called (outside the lock) at the start of every GetItemCount; lets a test hold a reader.
  void SetCountHook(std::function<void()> hook);

 private:
  bool HasRow(int row) const { return !m_gone && row >= 0 && row < int(m_rows.size()); }
  // A column exists once inserted, as in a real list.
  bool HasCell(int row, int column) const {
    return HasRow(row) && column >= 0 && column < int(std::size(Row{}.texts)) &&
           column < int(m_columns.size());
  }

  std::mutex m_mutex;
  std::vector<Row> m_rows;
  int m_focused = -1;
  std::vector<Column> m_columns;
  std::uint32_t m_extendedStyle = 0;
  bool m_gone = false;
  std::function<void()> m_countHook;
};

class FakeDialogWindow : public DialogWindow {
 public:
  bool SetItemText(int controlId, std::u16string_view text) override;
  std::u16string GetItemText(int controlId, int capacity) override;
  // Every id is a progress bar as well as a text.
  bool SetItemProgress(int controlId, int position) override;
  int GetItemProgress(int controlId) override;
  bool ShowItem(int controlId, bool show) override;
  bool SetTimer(int timerId, int periodMs) override;
  bool KillTimer(int timerId) override;
  bool EndDialog(int code) override;
  bool PostTabKey() override;
  bool CenterWindow() override;
  bool SetIcon(int iconId) override;
  std::shared_ptr<ListView> GetListView(int controlId) override;

  // Test side.
  void AddListView(int controlId, std::shared_ptr<FakeListView> list);
  std::u16string Text(int controlId);
  bool Hidden(int controlId);  // every control is shown until ShowItem hides it
  bool TimerRunning(int timerId);
  std::vector<int> RunningTimers();
  std::optional<int> EndCode();
  int TabKeysPosted();
  bool Centered();
  int Icon();
  // Requests that arrived after EndDialog, which did nothing.
  int RequestsAfterEnd();
  // Waits until the predicate (called under the window's lock) holds; false after the timeout.
  bool WaitFor(const std::function<bool(FakeDialogWindow&)>& predicate,
               std::chrono::milliseconds timeout = std::chrono::seconds(20));
  // Reads made through WaitFor's predicate, under the lock.
  std::u16string TextLocked(int controlId) { return m_texts[controlId]; }
  int ProgressLocked(int controlId) { return m_progress[controlId]; }
  bool EndedLocked() const { return m_endCode.has_value(); }

 private:
  bool Gone();  // counts the request when it is; lock held

  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::map<int, std::u16string> m_texts;
  std::map<int, int> m_progress;
  std::set<int> m_hidden;
  std::set<int> m_timers;
  std::optional<int> m_endCode;
  int m_tabKeys = 0;
  bool m_centered = false;
  int m_icon = 0;
  int m_requestsAfterEnd = 0;
  std::map<int, std::shared_ptr<FakeListView>> m_lists;
};

// Delivers one message to a dialog's logic, as the backend would on the UI thread.
int SendDialogMessage(DialogLogic& logic, const std::shared_ptr<FakeDialogWindow>& window,
                      MessageKind kind, int id = 0, int code = 0);

class FakeWindowServices : public WindowServices {
 public:
  // How a test plays a modal run: it gets the logic and a fresh window that already had its
  // kInitDialog, acts as the UI thread, and returns when it is done. RunModal then waits for the
  // end code (20 s at most), destroys the window and returns the code (-1 when none came).
  using ModalScript = std::function<void(DialogLogic&, const std::shared_ptr<FakeDialogWindow>&)>;

  int RunModal(DialogLogic& logic) override;
  bool BrowseForFolder(const std::u16string& startFolder, std::u16string* path) override;
  bool ChooseSaveFile(const SaveFileOptions& options, std::u16string* path) override;
  // Notes the path in shownInFolder; true.
  bool ShowInFolder(const std::u16string& path) override;
  // Plays the UI thread's wait: blocks until a WakeDispatch finds done() true.
  void DispatchUntil(const std::function<bool()>& done) override;
  void WakeDispatch() override;

  ModalScript modalScript;
  bool failRunModal = false;                   // RunModal returns -1 without a window
  std::optional<std::u16string> folderAnswer;  // the browser's answer; nullopt: cancelled
  std::optional<std::u16string> saveAnswer;    // the save dialog's answer; nullopt: cancelled
  std::vector<SaveFileOptions> saveRequests;
  int browseRequests = 0;
  std::vector<std::u16string> browseStartFolders;
  std::vector<int> modalTemplates;
  std::vector<std::u16string> shownInFolder;

 private:
  std::mutex m_wakeMutex;
  std::condition_variable m_woken;
  unsigned m_wakes = 0;
};

}  // namespace ui

#endif  // FERROBOX_WINDOW_FAKE_WINDOW_SERVICES_H_
