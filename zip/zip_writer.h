// ZipWriter: writes a ZIP archive without password: create, add entries from files, close.
// Entries are compressed on worker threads and written in the order added. The caller owns the
// writer and drives it from one thread; Cancel, Progress and LeftOut may be called from any.
#ifndef FERROBOX_ZIP_ZIP_WRITER_H_
#define FERROBOX_ZIP_ZIP_WRITER_H_

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_id.h"
#include "platform/memory.h"
#include "platform/status.h"

namespace zip {

struct ZipProgress {
  std::size_t entriesWritten = 0;  // entries complete in the archive
  std::size_t entriesSkipped = 0;  // sources left out (see ZipLeftOut)
  std::uint64_t bytesRead = 0;     // source bytes written so far, within entries too
  std::size_t entriesReused = 0;   // of entriesWritten, those taken from the earlier package
};

// A listed source that has no entry in the archive, and why: kSystem with a missing-file error
// (gone, or not readable by this user), kNotRegularFile, kFolderNotFile or kReplacedSinceListed.
struct ZipLeftOut {
  std::u16string entryName;  // as given to AddEntry
  platform::Status status;
};

// The default memory budget: 192 MiB, less in a small address space, where the buffers (up to a
// quarter more than the budget) must leave room for the rest of the process.
inline constexpr std::size_t kDefaultZipMemoryBudget =
    std::min<std::size_t>(192u << 20, platform::kAddressSpaceBytes / 16);

// Sees the content of an entry added from a file as the writer reads it: every byte once, in
// order, in the pieces the writer holds anyway (a whole file, or 1 MiB of a large one), then End.
// Called on a worker thread, never two at once for one entry. A read the writer repeats (the file
// grew, or an earlier entry could not be taken) first calls Restart. A file that fails or is left
// out may see no End. The writer never asks it anything: what it learns is its owner's to read
// after Close.
class EntryObserver {
 public:
  virtual ~EntryObserver() = default;
  virtual void Data(const std::uint8_t* data, std::size_t size) = 0;
  virtual void Restart() = 0;
  virtual void End() = 0;
};

// How the writer spends threads and memory. The defaults suit packing a plugin folder. Create
// holds threads to a quarter of the open-file limit (at least one).
struct ZipWriterOptions {
  unsigned threads = 0;                                // compressing threads; 0: one per processor
  std::size_t memoryBudget = kDefaultZipMemoryBudget;  // source and encoded bytes in flight
  // Larger files are deflated in pieces of pieceSize, on all the workers at once, as one stream.
  // Both are fixed, never taken from the machine, so that a folder gives the same bytes anywhere.
  // pieceSize is held within 4 KiB..64 MiB, and wholeFileLimit at least pieceSize.
  std::uint64_t wholeFileLimit = 4u << 20;
  std::size_t pieceSize = 1u << 20;
  // When set (SOURCE_DATE_EPOCH), later modification times are clamped to it and every time is
  // stored as UTC, so that neither the moment nor the time zone changes the archive's bytes.
  std::optional<std::time_t> latestTime;
  // An earlier package (often the one this archive replaces) whose entries are copied as they
  // are when this writer's settings, name, size, time and content match: the same bytes as a
  // fresh encoding. Files up to kReuseLimit (64 MiB) only. Anything doubtful means encoding
  // afresh; the archive fails only when the package changes between an entry's check and its
  // copy. Read until Close returns, never written; the caller may replace it afterwards. It must
  // not be the archive's own path: Create truncates that first.
  std::u16string reuseFrom = {};
  // For benchmarks: called on the worker after each task (a file, or one piece of a large one)
  // with the seconds it took, so that the longest can be set against the sum. Thread-safe.
  std::function<void(double seconds)> taskTimer = {};
  // Called on the thread calling AddEntry, for each entry added from a file (by its entry name):
  // the observer that is to see its content, or nullptr for none.
  std::function<std::shared_ptr<EntryObserver>(std::u16string_view entryName)> observeEntry = {};
};

class ZipWriter {
 public:
  // Creates (or truncates) the archive file at path; the caller owns the writer. nullptr when
  // the file cannot be created; throws std::system_error when no compressing thread can start.
  static std::unique_ptr<ZipWriter> Create(std::u16string_view path);
  static std::unique_ptr<ZipWriter> Create(std::u16string_view path,
                                           const ZipWriterOptions& options);

  // Abandons an archive that was not closed: the file is left incomplete, for the caller to
  // remove.
  virtual ~ZipWriter() = default;

  // Adds an entry named entryName (backslash-separated; stored as MakeStoredEntryName makes it)
  // whose content is the file at sourcePath. Every entry carries the private settings
  // field (settings_field.h), which readers skip. Blocks while the memory budget is spent.
  // Ok when accepted. A source that is gone, unreadable for this user or not a regular file gets
  // no entry: returns its status, and LeftOut() lists it. Any other read failure, or a source
  // changing size, fails the archive (reported by Close). After a failure returns it
  // (kCancelled after Cancel, kRefused after Close).
  // REQUIRES: one thread at a time, the one that calls Close.
  platform::Status AddEntry(std::u16string_view entryName, std::u16string_view sourcePath) {
    return AddEntry(entryName, sourcePath, platform::FileId{});
  }
  // The same, for the file a listing saw as listed: should the file opened be another (replaced
  // since, or a link now leads elsewhere), it is left out with kReplacedSinceListed, unread. An
  // unknown listed checks nothing.
  virtual platform::Status AddEntry(std::u16string_view entryName, std::u16string_view sourcePath,
                                    const platform::FileId& listed) = 0;

  // Adds an entry whose content is bytes (copied), modified at modified. Never left out: should
  // it not be written, the archive fails. Ok when accepted; else the writer's failure, as
  // AddEntry. REQUIRES: AddEntry's thread.
  virtual platform::Status AddEntryFromMemory(std::u16string_view entryName, std::string_view bytes,
                                              std::time_t modified) = 0;

  // Writes every accepted entry, the central directory and the end record, and closes the file.
  // REQUIRES: AddEntry's thread. Otherwise the first failure, with the file closed without a
  // central directory (the caller removes it):
  //   kSystem naming the archive (its path as given to Create): writing it failed;
  //   kChangedWhileRead naming an entry (as given to AddEntry): its source changed size as it was
  //     read;
  //   kBadData naming ZipWriterOptions::reuseFrom: the earlier package changed, or could not be
  //     read, between the check of an entry and the copy of its data;
  //   kCancelled: Cancel was called;
  //   any other code naming an entry: its source could not be read, for that reason;
  //   kRefused: the writer was closed already.
  virtual platform::Status Close() = 0;

  // callback runs after each entry is complete or left out, and after each piece of a large
  // entry, on the thread calling AddEntry and Close (which writes the entries).
  virtual void SetProgressCallback(std::function<void(const ZipProgress&)> callback) = 0;

  // The counts so far. Thread-safe.
  virtual ZipProgress Progress() const = 0;

  // Asks the writer to stop, from any thread: each worker ends after the piece in hand, no further
  // piece is read or written, AddEntry refuses without waiting, and Close returns kCancelled at
  // once without a central directory. The caller removes the incomplete file.
  virtual void Cancel() = 0;

  // Sources that were left out (gone, not readable by this user, or not a regular file), in the
  // order added, each with its status. Thread-safe.
  virtual std::vector<ZipLeftOut> LeftOut() const = 0;
};

}  // namespace zip

#endif  // FERROBOX_ZIP_ZIP_WRITER_H_
