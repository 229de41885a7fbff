// The window seam: everything the dialog logic needs of a windowing system, and nothing else.
//
// The logic (the file list, the main dialog, the packing job) talks to windows only through these
// interfaces; a backend (Qt, Win32, the command line's windowless list in memory_list_view.h, or
// the in-memory fake of the tests) implements them.
//
// Threads. Every request on a ListView or a DialogWindow may be made from any thread. A backend
// carries a request made on another thread over to the UI thread and waits for its answer, as a
// sent window message does; the UI thread keeps dispatching while a dialog is modal, so such a
// request never waits for long. Once the window behind a ListView or DialogWindow is gone, its
// requests do nothing and return empty values (0, false, empty text), from any thread. The
// handles are shared: a worker may keep one after the dialog has closed.
#ifndef FERROBOX_WINDOW_WINDOW_SERVICES_H_
#define FERROBOX_WINDOW_WINDOW_SERVICES_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace ui {

// Command ids that the dialog manager itself produces.
inline constexpr int kIdOk = 1;      // Enter while no push button has the focus
inline constexpr int kIdCancel = 2;  // Esc, the close box, a button with this id

// Notification codes of a command.
inline constexpr int kButtonClicked = 0;
inline constexpr int kEditSetFocus = 0x0100;
inline constexpr int kEditKillFocus = 0x0200;
inline constexpr int kEditChange = 0x0300;

// Notification codes of kListChange.
inline constexpr int kListFocusChanged = 1;  // the row with the focus or the selection changed
inline constexpr int kListTicksChanged = 2;  // a row's tick changed, or rows came or went

// Notification code of a command sent by a key of the dialog's accelerators.
inline constexpr int kAcceleratorCommand = 1;

// Keys a dialog can bind to commands: the function keys, by their Windows virtual-key codes.
inline constexpr int kKeyF1 = 0x70;
inline constexpr int kKeyF5 = 0x74;
inline constexpr int kKeyF12 = 0x7B;

// One key of a dialog's accelerator table: pressed (without modifiers) anywhere in the dialog, it
// sends the command commandId with kAcceleratorCommand, as a Windows accelerator does.
struct Accelerator {
  int key;
  int commandId;
};

// Extended list styles.
inline constexpr std::uint32_t kListCheckBoxes = 0x4;
inline constexpr std::uint32_t kListFullRowSelect = 0x20;

// A row's tick mark is its state image index in these bits: 1 a clear box, 2 a ticked box.
inline constexpr std::uint32_t kStateImageMask = 0xF000;
inline constexpr std::uint32_t kStateUnchecked = 0x1000;
inline constexpr std::uint32_t kStateChecked = 0x2000;

// A report list with check boxes. Rows stay in insertion order; nothing sorts them. Row and
// column indexes count from 0. Any thread (see above).
class ListView {
 public:
  virtual ~ListView() = default;

  virtual int GetItemCount() = 0;

  // Inserts a row with text in column 0 at index (0 <= index <= count); the rows at and below
  // index move down. Returns the new row's index, or -1 when nothing was inserted.
  virtual int InsertItem(int index, std::u16string_view text) = 0;

  // Sets the text of one cell of an existing row; false when the row or column does not exist.
  virtual bool SetItemText(int row, int column, std::u16string_view text) = 0;

  // Reads one cell's text, cut to capacity - 1 code units, into text. False (text emptied) when
  // the row or column does not exist: a read never reaches outside the rows that exist.
  virtual bool GetItemText(int row, int column, int capacity, std::u16string* text) = 0;

  // Removes a row; the rows below move up. False when the row does not exist.
  virtual bool DeleteItem(int row) = 0;
  virtual bool DeleteAllItems() = 0;

  // Sets the bits of mask in the row's state to those of state (only kStateImageMask matters).
  virtual bool SetItemState(int row, std::uint32_t state, std::uint32_t mask) = 0;

  // The row's state bits within mask; 0 when the row does not exist.
  virtual std::uint32_t GetItemState(int row, std::uint32_t mask) = 0;

  // One row as GetItems reads it.
  struct ItemRead {
    std::u16string text;
    std::uint32_t state = 0;
  };

  // Reads up to count rows from first as one request (a long list is read in a few requests
  // instead of two per row): for each row, the text of column cut to capacity - 1 code units
  // and the state bits within mask, appended to items. Returns how many rows were read: fewer
  // at the end of the list, 0 when first is past it, the column does not exist or the window is
  // gone. The default asks row by row.
  virtual int GetItems(int first, int count, int column, int capacity, std::uint32_t mask,
                       std::vector<ItemRead>* items) {
    int read = 0;
    for (; read < count; ++read) {
      ItemRead item;
      if (!GetItemText(first + read, column, capacity, &item.text)) break;
      item.state = GetItemState(first + read, mask);
      items->push_back(std::move(item));
    }
    return read;
  }

  // Sets the note that the row shows below its whole name when the pointer rests on it (why a
  // file starts unticked); an empty note removes it. The note moves with its row and goes with
  // it. False when the row does not exist; a backend without notes keeps none and returns false.
  virtual bool SetItemNote(int row, std::u16string_view note) {
    static_cast<void>(row);
    static_cast<void>(note);
    return false;
  }

  // The row that has the keyboard focus, else the first selected row; -1 when there is none.
  virtual int GetFocusedItem() { return -1; }

  // With false, holds the list's drawing while many rows change (a list would otherwise redraw,
  // and update its scroll bars, after every change); true draws it again, once. A backend that
  // needs no such hold ignores it.
  virtual void SetRedraw(bool redraw) { static_cast<void>(redraw); }

  // Inserts a left-aligned column with a heading and width in pixels at position.
  virtual bool InsertColumn(int position, std::u16string_view heading, int width) = 0;
  virtual bool SetColumnWidth(int position, int width) = 0;

  // The width in pixels of text in the list's font.
  virtual int GetStringWidth(std::u16string_view text) = 0;

  virtual std::uint32_t GetExtendedStyle() = 0;

  // Replaces the whole extended style.
  virtual bool SetExtendedStyle(std::uint32_t style) = 0;
};

// A progress bar shows a position out of this many steps.
inline constexpr int kProgressRange = 1000;

// The open window of one dialog, addressed by control ids. Any thread (see above).
class DialogWindow {
 public:
  virtual ~DialogWindow() = default;

  virtual bool SetItemText(int controlId, std::u16string_view text) = 0;

  // The control's text cut to capacity - 1 code units; empty when there is no such control.
  virtual std::u16string GetItemText(int controlId, int capacity) = 0;

  // Moves the progress bar controlId to position out of kProgressRange (clamped to 0 and the
  // range). False when the dialog has no progress bar with that id.
  virtual bool SetItemProgress(int controlId, int position) = 0;
  // The bar's position; -1 when the dialog has no progress bar with that id.
  virtual int GetItemProgress(int controlId) = 0;

  // Shows or hides a control; false when there is no such control.
  virtual bool ShowItem(int controlId, bool show) = 0;

  // Starts (or restarts) timer id: the dialog logic gets a timer message with that id every
  // periodMs milliseconds until KillTimer.
  virtual bool SetTimer(int timerId, int periodMs) = 0;
  virtual bool KillTimer(int timerId) = 0;

  // Ends the modal run with code; later calls of EndDialog change nothing.
  virtual bool EndDialog(int code) = 0;

  // Queues a Tab key press to the dialog: once dispatched, the focus moves to the next tab-stop
  // control, as the Tab key does. Returns at once.
  virtual bool PostTabKey() = 0;

  // Centres the dialog over its owner, or over its screen's work area when it has none.
  virtual bool CenterWindow() = 0;

  // Gives the dialog the program's icon with this resource id, in the sizes the system uses.
  virtual bool SetIcon(int iconId) = 0;

  // The list control with this id; nullptr when the dialog has none. The handle stays valid
  // after the window is gone (its requests then do nothing).
  virtual std::shared_ptr<ListView> GetListView(int controlId) = 0;
};

// What reaches a dialog's logic. The backend delivers it on the UI thread.
enum class MessageKind {
  kInitDialog,  // the window and its controls exist but are not shown yet
  kCommand,     // id: control id; code: notification code
  kTimer,       // id: timer id
  // A list of the dialog changed (id: its control id; code: kListFocusChanged or
  // kListTicksChanged), by the user or by the logic itself; many changes may come as one.
  kListChange,
  // The session is ending, or the process was asked to stop: once every dialog has had this, the
  // program ends, so whatever it leaves on disk must be in order when the handler returns.
  kEndSession,
  // Files or folders were dropped onto a dialog whose logic accepts drops (paths: their full
  // paths, as the system gives them).
  kDropFiles,
};

struct DialogMessage {
  MessageKind kind = MessageKind::kCommand;
  int id = 0;
  int code = 0;
  std::vector<std::u16string> paths{};  // kDropFiles only
};

// The logic of one dialog. The backend builds the dialog from the template with TemplateId() and
// hands every message to ProcessWindowMessage on the UI thread, together with the dialog's window.
class DialogLogic {
 public:
  virtual ~DialogLogic() = default;

  virtual int TemplateId() const = 0;

  // The dialog's accelerator table; none unless overridden.
  virtual std::vector<Accelerator> Accelerators() const { return {}; }

  // Whether files dropped onto the dialog reach it as kDropFiles; none unless overridden.
  virtual bool AcceptsDroppedFiles() const { return false; }

  // Routes one message through the dialog's message map. True when a handler took it (its result
  // in *result); false for the backend's default handling. For kInitDialog a nonzero result asks
  // the backend to put the focus on the first tab-stop control.
  virtual bool ProcessWindowMessage(const std::shared_ptr<DialogWindow>& window,
                                    const DialogMessage& message, int* result) = 0;
};

// One entry of a message map: a message kind, an id (or kAnyId) and a member handler. The handler
// gets handled set to true and may clear it to pass the message on.
inline constexpr int kAnyId = -0x7fffffff;

template <class Dialog>
struct MessageMapEntry {
  MessageKind kind;
  int id;
  int (Dialog::*handler)(const DialogMessage& message, bool& handled);
};

// Searches the map in order; the first entry whose kind and id match and whose handler leaves
// handled set decides. False when no entry handled the message.
template <class Dialog, std::size_t N>
bool RouteMessage(Dialog& dialog, const MessageMapEntry<Dialog> (&map)[N],
                  const DialogMessage& message, int* result) {
  for (const MessageMapEntry<Dialog>& entry : map) {
    if (entry.kind != message.kind || (entry.id != kAnyId && entry.id != message.id)) continue;
    bool handled = true;
    const int value = (dialog.*entry.handler)(message, handled);
    if (handled) {
      *result = value;
      return true;
    }
  }
  return false;
}

// Settings of the save-file dialog.
struct SaveFileOptions {
  std::u16string proposedPath;       // initial file name, a full path or a bare name
  std::u16string folder;             // where the dialog opens; empty: where the system chooses
  std::u16string filterDescription;  // shown to the user
  std::u16string filterPattern;      // e.g. u"*.zip"
  std::u16string defaultExtension;   // appended when the user types none; empty: nothing added
  bool confirmOverwrite = true;      // the system asks before an existing file is chosen
};

// Modal services of the windowing system. UI thread.
class WindowServices {
 public:
  virtual ~WindowServices() = default;

  // Builds the dialog of logic.TemplateId(), owned by the active window (none at start), delivers
  // kInitDialog and runs it modally until EndDialog. Returns the EndDialog code, or -1 when the
  // dialog cannot be made (no kInitDialog is delivered then).
  virtual int RunModal(DialogLogic& logic) = 0;

  // The folder browser, owned by the active window, opened at startFolder when that is an
  // existing folder. True with the chosen file-system folder's path in *path; false when the user
  // cancels (path untouched).
  virtual bool BrowseForFolder(const std::u16string& startFolder, std::u16string* path) = 0;

  // The save-file dialog, owned by the active window. When options.folder is an existing folder
  // the dialog opens there, proposing the last component of options.proposedPath. True with the
  // chosen full path in *path; false when the user cancels (path untouched).
  virtual bool ChooseSaveFile(const SaveFileOptions& options, std::u16string* path) = 0;

  // Opens the folder that holds the file at path in the desktop's file manager, the file
  // selected where the system can select it. Returns at once; false when nothing could be
  // started.
  virtual bool ShowInFolder(const std::u16string& path) = 0;

  // Keeps the UI thread dispatching until done() returns true. done() is asked when dispatching
  // starts and again after every WakeDispatch, never in between: whoever changes its answer must
  // wake the dispatch. Used where the UI thread must wait for a worker that may still address
  // windows.
  virtual void DispatchUntil(const std::function<bool()>& done) = 0;

  // Makes a running DispatchUntil ask its done() again (and does nothing when none runs). Any
  // thread; returns at once, so it may be called with a lock held.
  virtual void WakeDispatch() = 0;
};

}  // namespace ui

#endif  // FERROBOX_WINDOW_WINDOW_SERVICES_H_
