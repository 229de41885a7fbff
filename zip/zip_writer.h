// ZipWriter: the three operations the package builder needs of a ZIP writer: create an archive
// without password, add an entry from a file, close.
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

// How the writer spends threads and memory. The defaults suit packing a plugin folder.
struct ZipWriterOptions {
  unsigned threads = 0;                                // compressing threads; 0: one per processor
  std::size_t memoryBudget = kDefaultZipMemoryBudget;  // source and encoded bytes in flight
  // Larger files are deflated in pieces of pieceSize, on all the workers at once, as one stream.
  // Both are fixed, never taken from the machine, so that a folder gives the same bytes anywhere.
  std::uint64_t wholeFileLimit = 4u << 20;
  std::size_t pieceSize = 1u << 20;
  // When set (SOURCE_DATE_EPOCH), later modification times are clamped to it and every time is
  // stored as UTC, so that neither the moment nor the time zone changes the archive's bytes.
  std::optional<std::time_t> latestTime;
  // An earlier package (often the one this archive is to replace) whose entries may be taken as
  // they are: an entry of this writer's settings whose name, size, time and content equal the
  // source's is copied compressed instead of compressed again, giving the same bytes. Only files
  // up to 64 MiB are taken so (their check reads them whole). Anything doubtful in it (a damaged or
  // foreign package, other settings, a read error, other content) means compressing afresh; it
  // fails the archive only when it changes, or cannot be read any more, between the check of an
  // entry and the copy of its data. It is read only until Close returns, and never written; the
  // caller may replace it with the archive after that. (The archive's own path holds nothing to
  // take: Create truncates it first.)
  std::u16string reuseFrom = {};
  // For benchmarks: called on the worker after each task (a file, or one piece of a large one)
  // with the seconds it took, so that the longest can be set against the sum. Thread-safe.
  std::function<void(double seconds)> taskTimer = {};
};

class ZipWriter {
 public:
  // Creates (or truncates) the archive file at path. nullptr when it cannot be created; throws
  // std::system_error when not even one compressing thread can be started.
  static std::unique_ptr<ZipWriter> Create(std::u16string_view path);
  static std::unique_ptr<ZipWriter> Create(std::u16string_view path,
                                           const ZipWriterOptions& options);

  // Abandons an archive that was not closed: the file is left incomplete.
  virtual ~ZipWriter() = default;

  // Adds an entry named entryName (components separated by backslashes; stored with '/', in
  // UTF-8 with the UTF-8 flag when not pure ASCII) whose content is the file at sourcePath.
  // Every entry carries a private extra field naming the encoder settings that wrote its data
  // and a SHA-256 digest of its content and data (settings_field.h; see
  // ZipWriterOptions::reuseFrom); readers skip it.
  // A source that is gone, not readable by this user, or not a regular file gets no entry: it is
  // listed in LeftOut() with its status, and the archive stays usable. Any other failure to read
  // a source (too many open files, no memory, an input/output error), or a source that changes
  // size while it is read, fails the archive (see Close). Ok when the entry was accepted for
  // writing; else the status it was left out with, or the writer's failure (kCancelled after
  // Cancel; kRefused after Close).
  // Entries are compressed on worker threads and written strictly in the order they were added;
  // AddEntry blocks while the memory budget is in use. Call from one thread at a time.
  platform::Status AddEntry(std::u16string_view entryName, std::u16string_view sourcePath) {
    return AddEntry(entryName, sourcePath, platform::FileId{});
  }
  // The same for a file that a listing saw as listed: should the file opened for reading be
  // another (it was replaced since, or a link now leads elsewhere), it is left out with
  // kReplacedSinceListed and none of it is read. An unknown listed checks nothing.
  virtual platform::Status AddEntry(std::u16string_view entryName, std::u16string_view sourcePath,
                                    const platform::FileId& listed) = 0;

  // Adds an entry whose content is bytes (copied), with the given modification time. It is never
  // left out: should it not be written, the archive fails. Ok when accepted; else the writer's
  // failure, as AddEntry.
  virtual platform::Status AddEntryFromMemory(std::u16string_view entryName, std::string_view bytes,
                                              std::time_t modified) = 0;

  // Writes every accepted entry, the central directory and the end record, and closes the file.
  // Ok on success. Otherwise the first failure, and the file is closed without a central
  // directory (the caller removes it):
  //   kSystem naming the archive (its path as given to Create): writing it failed;
  //   kChangedWhileRead naming an entry (as given to AddEntry): its source changed size as it was
  //     read;
  //   kBadData naming ZipWriterOptions::reuseFrom: the earlier package changed, or could not be
  //     read, between the check of an entry and the copy of its data;
  //   kCancelled: Cancel was called;
  //   any other code naming an entry: its source could not be read, for that reason;
  //   kRefused: the writer was closed already.
  virtual platform::Status Close() = 0;

  // Called (on any thread of the writer; here the one calling AddEntry and Close) after each
  // entry is complete or left out, and after each piece of a large entry.
  virtual void SetProgressCallback(std::function<void(const ZipProgress&)> callback) = 0;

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
