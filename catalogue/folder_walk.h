// FolderWalk: one walk of a plugin folder for the file list, on a thread of its own, handing over
// each file's row (texts, size, starting tick) in walk order while it runs, so that a window can
// show the rows as they come and stay answerable.
#ifndef FERROBOX_CATALOGUE_FOLDER_WALK_H_
#define FERROBOX_CATALOGUE_FOLDER_WALK_H_

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "catalogue/starting_tick.h"
#include "catalogue/windows_names.h"
#include "platform/find_file.h"
#include "platform/status.h"

namespace catalogue {

// What a walk left out of the list, by reason.
struct ListOmissions {
  int tooLong = 0;        // relative names longer than 259 code units
  int backslash = 0;      // names holding a backslash
  int revisited = 0;      // folders met again through a link, entered only once
  bool rowLimit = false;  // the walk stopped at the row limit
  // Lines of .ferroboxignore that could not be used (the first by its number; 0 for the file).
  int ignoreProblems = 0;
  int firstIgnoreLine = 0;
  std::vector<IgnoreFile::Problem> ignoreLines;  // those lines themselves
  // Each name left out (too long, a backslash, a folder met again), in walk order, with how many
  // files were listed before it.
  struct Skipped {
    std::u16string name;
    SkipReason reason;
    std::size_t listedBefore = 0;
  };
  std::vector<Skipped> skipped;
  // Not ok when the walk stopped where the system failed to read a folder (too many open files, a
  // failing disk): the system's error, and as Path() that folder ("" for the plugin folder).
  platform::Status walkFailure;
  // The author stopped the walk: the files after the last listed one are not in the list.
  bool abandoned = false;
  bool Any() const {
    return tooLong + backslash + revisited + ignoreProblems > 0 || rowLimit || !walkFailure ||
           abandoned;
  }
};

// One file as its row shows it.
struct WalkedFile {
  std::u16string name;  // relative to the plugin folder
  std::u16string sizeText;
  std::u16string dateText;
  std::uint64_t bytes = 0;
  std::uint64_t modified = 0;  // last written, in 100-nanosecond ticks since 1601 (UTC)
  StartingTick tick;
  platform::FileId id;  // as walked; unknown where the system cannot tell
  // A subfolder out of reach, listed as a row of its own, and the system's error number for it.
  bool unreadFolder = false;
  int folderError = 0;
};

class FolderWalk {
 public:
  // Walks folder with enumerator (which must outlive the walk) and stops after rowLimit files.
  FolderWalk(platform::FileEnumerator& enumerator, std::u16string folder, int rowLimit);
  // Stops the walk and waits for its thread.
  ~FolderWalk();
  FolderWalk(const FolderWalk&) = delete;
  FolderWalk& operator=(const FolderWalk&) = delete;

  // Starts the walk on a thread of its own; where no thread can be started, walks on the calling
  // thread before returning. Once only.
  void Start();
  // Walks on the calling thread, to the end. Once only, instead of Start.
  void Run();

  // Asks the walk to end after the entry in hand. Any thread; returns at once.
  void Stop();

  // Moves up to max of the files found and not yet taken, in walk order, to the end of *files.
  // True once the walk is over and every file has been taken: Omissions() and WindowsNameIssues()
  // then hold. Any thread, one at a time.
  bool Take(std::vector<WalkedFile>* files, std::size_t max);

  // Files found so far. Any thread.
  std::size_t Found() const { return m_found.load(std::memory_order_relaxed); }
  // Whether the walk has ended (to the end, stopped or failed). Any thread.
  bool Over() const;

  // Valid once Take has returned true. A stopped walk's omissions say abandoned; its Windows-name
  // issues cover the files it found.
  const ListOmissions& Omissions() const { return m_omissions; }
  const std::vector<WindowsNameIssue>& WindowsNameIssues() const { return m_windowsNameIssues; }

 private:
  void Walk();

  platform::FileEnumerator& m_enumerator;
  const std::u16string m_folder;
  const int m_rowLimit;
  std::thread m_thread;
  std::atomic<bool> m_stop{false};
  std::atomic<std::size_t> m_found{0};
  // Written by the walk before it reports itself over, read only after that.
  ListOmissions m_omissions;
  std::vector<WindowsNameIssue> m_windowsNameIssues;

  mutable std::mutex m_mutex;
  std::deque<WalkedFile> m_ready;  // found, not yet taken
  bool m_over = false;
};

}  // namespace catalogue

#endif  // FERROBOX_CATALOGUE_FOLDER_WALK_H_
