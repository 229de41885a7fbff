#include "window/fake_window_services.h"

#include <algorithm>

namespace ui {

int FakeListView::GetItemCount() {
  std::function<void()> hook;
  {
    std::lock_guard lock(m_mutex);
    hook = m_countHook;
  }
  // Runs on a copy with the mutex released, so the hook may block or call back into this list. The
  // count is taken afterwards and shows whatever changed meanwhile, 0 if the list was destroyed.
  if (hook) hook();
  std::lock_guard lock(m_mutex);
  return m_gone ? 0 : int(m_rows.size());
}

int FakeListView::InsertItem(int index, std::u16string_view text) {
  std::lock_guard lock(m_mutex);
  // An index equal to the row count appends: with two rows, 2 is accepted and 3 gives -1.
  if (m_gone || index < 0 || index > int(m_rows.size())) return -1;
  Row row;
  row.texts[0] = text;
  // A list with check boxes gives every new row a clear box.
  if (m_extendedStyle & kListCheckBoxes) row.state = kStateUnchecked;
  m_rows.insert(m_rows.begin() + index, row);
  return index;
}

bool FakeListView::SetItemText(int row, int column, std::u16string_view text) {
  std::lock_guard lock(m_mutex);
  if (!HasCell(row, column)) return false;
  m_rows[row].texts[column] = text;
  return true;
}

bool FakeListView::GetItemText(int row, int column, int capacity, std::u16string* text) {
  std::lock_guard lock(m_mutex);
  // Cleared before the check so that a refused read leaves no stale text. Capacity counts a
  // terminator: 5 yields at most four code units, and 1 succeeds with an empty text.
  text->clear();
  if (!HasCell(row, column) || capacity <= 0) return false;
  *text = m_rows[row].texts[column].substr(0, capacity - 1);
  return true;
}

bool FakeListView::DeleteItem(int row) {
  std::lock_guard lock(m_mutex);
  if (!HasRow(row)) return false;
  m_rows.erase(m_rows.begin() + row);
  return true;
}

bool FakeListView::DeleteAllItems() {
  std::lock_guard lock(m_mutex);
  if (m_gone) return false;
  m_rows.clear();
  return true;
}

bool FakeListView::SetItemNote(int row, std::u16string_view note) {
  std::lock_guard lock(m_mutex);
  if (!HasRow(row)) return false;
  m_rows[row].note = note;
  return true;
}

bool FakeListView::SetItemState(int row, std::uint32_t state, std::uint32_t mask) {
  std::lock_guard lock(m_mutex);
  if (!HasRow(row)) return false;
  // Only bits inside the mask change. State 0101 with mask 0011 and new bits 0010 becomes 0100 |
  // 0010 = 0110.
  m_rows[row].state = (m_rows[row].state & ~mask) | (state & mask);
  return true;
}

int FakeListView::GetFocusedItem() {
  std::lock_guard lock(m_mutex);
  return HasRow(m_focused) ? m_focused : -1;
}

void FakeListView::SetFocusedItem(int row) {
  std::lock_guard lock(m_mutex);
  m_focused = row;
}

std::uint32_t FakeListView::GetItemState(int row, std::uint32_t mask) {
  std::lock_guard lock(m_mutex);
  return HasRow(row) ? m_rows[row].state & mask : 0;
}

bool FakeListView::InsertColumn(int position, std::u16string_view heading, int width) {
  std::lock_guard lock(m_mutex);
  if (m_gone || position < 0) return false;
  // Unlike a row index, a position past the end is clamped: with two columns, 9 becomes 2 and
  // appends.
  position = std::min(position, int(m_columns.size()));
  m_columns.insert(m_columns.begin() + position, Column{std::u16string(heading), width});
  return true;
}

bool FakeListView::SetColumnWidth(int position, int width) {
  std::lock_guard lock(m_mutex);
  if (m_gone || position < 0 || position >= int(m_columns.size())) return false;
  m_columns[position].width = width;
  return true;
}

int FakeListView::GetStringWidth(std::u16string_view text) {
  std::lock_guard lock(m_mutex);
  return m_gone ? 0 : int(text.size()) * kPixelsPerUnit;
}

std::uint32_t FakeListView::GetExtendedStyle() {
  std::lock_guard lock(m_mutex);
  return m_gone ? 0 : m_extendedStyle;
}

bool FakeListView::SetExtendedStyle(std::uint32_t style) {
  std::lock_guard lock(m_mutex);
  if (m_gone) return false;
  // Rows already present keep their state; the check box bit matters only when InsertItem creates
  // a row.
  m_extendedStyle = style;
  return true;
}

std::vector<FakeListView::Row> FakeListView::Rows() {
  std::lock_guard lock(m_mutex);
  return m_rows;
}

std::vector<FakeListView::Column> FakeListView::Columns() {
  std::lock_guard lock(m_mutex);
  return m_columns;
}

std::vector<std::u16string> FakeListView::Listing() {
  std::lock_guard lock(m_mutex);
  std::vector<std::u16string> listing;
  for (const Row& row : m_rows) {
    // Compares the whole state image field, so a row without a box is listed with "-" just like an
    // unticked one.
    const bool ticked = (row.state & kStateImageMask) == kStateChecked;
    listing.push_back((ticked ? u"+" : u"-") + row.texts[0]);
  }
  return listing;
}

void FakeListView::Destroy() {
  std::lock_guard lock(m_mutex);
  m_gone = true;
  m_rows.clear();
}

void FakeListView::SetCountHook(std::function<void()> hook) {
  std::lock_guard lock(m_mutex);
  m_countHook = std::move(hook);
}

// The end code doubles as the "gone" flag. m_mutex is not recursive, so this relies on the
// caller's lock instead of taking its own.
bool FakeDialogWindow::Gone() {
  if (!m_endCode) return false;
  ++m_requestsAfterEnd;
  return true;
}

bool FakeDialogWindow::SetItemText(int controlId, std::u16string_view text) {
  std::lock_guard lock(m_mutex);
  if (Gone()) return false;
  m_texts[controlId] = text;
  m_changed.notify_all();
  return true;
}

std::u16string FakeDialogWindow::GetItemText(int controlId, int capacity) {
  std::lock_guard lock(m_mutex);
  if (Gone() || capacity <= 0) return {};
  return m_texts[controlId].substr(0, capacity - 1);
}

bool FakeDialogWindow::SetItemProgress(int controlId, int position) {
  std::lock_guard lock(m_mutex);
  if (Gone()) return false;
  m_progress[controlId] = std::clamp(position, 0, kProgressRange);
  m_changed.notify_all();
  return true;
}

int FakeDialogWindow::GetItemProgress(int controlId) {
  std::lock_guard lock(m_mutex);
  if (Gone()) return -1;
  return m_progress[controlId];
}

bool FakeDialogWindow::ShowItem(int controlId, bool show) {
  std::lock_guard lock(m_mutex);
  if (Gone()) return false;
  if (show) {
    m_hidden.erase(controlId);
  } else {
    m_hidden.insert(controlId);
  }
  m_changed.notify_all();
  return true;
}

bool FakeDialogWindow::Hidden(int controlId) {
  std::lock_guard lock(m_mutex);
  return m_hidden.contains(controlId);
}

// The period is ignored and nothing ticks by itself: the id is only recorded, and kTimer messages
// come from whoever plays the UI thread. Setting the same id twice leaves one entry.
bool FakeDialogWindow::SetTimer(int timerId, int) {
  std::lock_guard lock(m_mutex);
  if (Gone()) return false;
  m_timers.insert(timerId);
  m_changed.notify_all();
  return true;
}

bool FakeDialogWindow::KillTimer(int timerId) {
  std::lock_guard lock(m_mutex);
  if (Gone()) return false;
  m_timers.erase(timerId);
  m_changed.notify_all();
  return true;
}

bool FakeDialogWindow::EndDialog(int code) {
  std::lock_guard lock(m_mutex);
  // Makes the first code stand: after EndDialog(7), a second call returns false, is counted, and
  // leaves 7 in place.
  if (Gone()) return false;
  m_endCode = code;
  m_timers.clear();
  for (auto& [id, list] : m_lists) list->Destroy();
  m_changed.notify_all();
  return true;
}

bool FakeDialogWindow::PostTabKey() {
  std::lock_guard lock(m_mutex);
  if (Gone()) return false;
  ++m_tabKeys;
  return true;
}

bool FakeDialogWindow::CenterWindow() {
  std::lock_guard lock(m_mutex);
  if (Gone()) return false;
  m_centered = true;
  return true;
}

bool FakeDialogWindow::SetIcon(int iconId) {
  std::lock_guard lock(m_mutex);
  if (Gone()) return false;
  m_icon = iconId;
  return true;
}

std::shared_ptr<ListView> FakeDialogWindow::GetListView(int controlId) {
  std::lock_guard lock(m_mutex);
  // Uses find, not operator[], because a lookup of an unknown id would otherwise store a null list
  // that EndDialog then dereferences.
  auto found = m_lists.find(controlId);
  return found == m_lists.end() ? nullptr : found->second;
}

void FakeDialogWindow::AddListView(int controlId, std::shared_ptr<FakeListView> list) {
  std::lock_guard lock(m_mutex);
  m_lists[controlId] = std::move(list);
}

std::u16string FakeDialogWindow::Text(int controlId) {
  std::lock_guard lock(m_mutex);
  return m_texts[controlId];
}

bool FakeDialogWindow::TimerRunning(int timerId) {
  std::lock_guard lock(m_mutex);
  return m_timers.count(timerId) != 0;
}

std::vector<int> FakeDialogWindow::RunningTimers() {
  std::lock_guard lock(m_mutex);
  // A snapshot in ascending id order, so a caller can loop over it while the handlers it triggers
  // set or kill timers.
  return {m_timers.begin(), m_timers.end()};
}

std::optional<int> FakeDialogWindow::EndCode() {
  std::lock_guard lock(m_mutex);
  return m_endCode;
}

int FakeDialogWindow::TabKeysPosted() {
  std::lock_guard lock(m_mutex);
  return m_tabKeys;
}

bool FakeDialogWindow::Centered() {
  std::lock_guard lock(m_mutex);
  return m_centered;
}

int FakeDialogWindow::Icon() {
  std::lock_guard lock(m_mutex);
  return m_icon;
}

int FakeDialogWindow::RequestsAfterEnd() {
  std::lock_guard lock(m_mutex);
  return m_requestsAfterEnd;
}

bool FakeDialogWindow::WaitFor(const std::function<bool(FakeDialogWindow&)>& predicate,
                               std::chrono::milliseconds timeout) {
  std::unique_lock lock(m_mutex);
  // The predicate must use the Locked readers, since Text() or EndCode() would lock m_mutex again.
  // It is checked at once, then after text, timer and end changes, which signal m_changed.
  return m_changed.wait_for(lock, timeout, [&] { return predicate(*this); });
}

int SendDialogMessage(DialogLogic& logic, const std::shared_ptr<FakeDialogWindow>& window,
                      MessageKind kind, int id, int code) {
  int result = 0;
  // No window lock is held here, so the logic may call the window freely. The handled flag is
  // dropped; an untouched result comes back as 0.
  logic.ProcessWindowMessage(window, DialogMessage{kind, id, code}, &result);
  return result;
}

int FakeWindowServices::RunModal(DialogLogic& logic) {
  // Recorded before the failure check, so failed runs are listed too.
  modalTemplates.push_back(logic.TemplateId());
  if (failRunModal) return -1;
  auto window = std::make_shared<FakeDialogWindow>();
  SendDialogMessage(logic, window, MessageKind::kInitDialog);
  if (modalScript) modalScript(logic, window);
  // The script may return while a worker has yet to end the dialog. The wait's outcome is ignored
  // because the end code read next tells the same.
  window->WaitFor([](FakeDialogWindow& w) { return w.EndedLocked(); });
  const std::optional<int> code = window->EndCode();
  if (!code) window->EndDialog(-1);  // gone either way
  return code.value_or(-1);
}

bool FakeWindowServices::ShowInFolder(const std::u16string& path) {
  shownInFolder.push_back(path);
  return true;
}

bool FakeWindowServices::BrowseForFolder(const std::u16string& startFolder, std::u16string* path) {
  ++browseRequests;
  browseStartFolders.push_back(startFolder);
  // A cancelled request is still recorded above, and leaves the path untouched.
  if (!folderAnswer) return false;
  *path = *folderAnswer;
  return true;
}

bool FakeWindowServices::ChooseSaveFile(const SaveFileOptions& options, std::u16string* path) {
  saveRequests.push_back(options);
  if (!saveAnswer) return false;
  *path = *saveAnswer;
  return true;
}

void FakeWindowServices::DispatchUntil(const std::function<bool()>& done) {
  for (;;) {
    // done() runs outside the lock: a waker may hold its own lock while it wakes us.
    unsigned seen;
    {
      std::lock_guard lock(m_wakeMutex);
      // Must be read before done() runs. If seen is 4 and a wake arrives just after done()
      // returned false, m_wakes is 5 and the wait below returns at once; read later, that wake
      // would be missed.
      seen = m_wakes;
    }
    if (done()) return;
    std::unique_lock lock(m_wakeMutex);
    m_woken.wait(lock, [&] { return m_wakes != seen; });
  }
}

// Callers must make done() true before waking, as each wake leads to a fresh check and a false
// result goes back to sleep.
void FakeWindowServices::WakeDispatch() {
  std::lock_guard lock(m_wakeMutex);
  ++m_wakes;
  m_woken.notify_all();
}

}  // namespace ui
