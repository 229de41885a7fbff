// ZipWriter: the three operations the package builder needs of a ZIP writer: create an archive
// without password, add an entry from a file, close.
#ifndef FERROBOX_PACKAGING_ZIP_WRITER_H_
#define FERROBOX_PACKAGING_ZIP_WRITER_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace packaging {

struct ZipProgress {
  std::size_t entriesWritten = 0;  // entries complete in the archive
  std::size_t entriesSkipped = 0;  // sources that could not be opened or read
  std::uint64_t bytesRead = 0;     // source bytes of the entries written
};

// A listed source that has no entry in the archive, and why (for the user: the system's text).
struct ZipLeftOut {
  std::u16string entryName;  // as given to AddEntry
  std::u16string reason;
};

// How the writer spends threads and memory. The defaults suit packing a plugin folder.
struct ZipWriterOptions {
  unsigned threads = 0;                      // compressing threads; 0: one per processor
  std::size_t memoryBudget = 192u << 20;     // source and encoded bytes in flight, at most
  std::uint64_t wholeFileLimit = 64u << 20;  // larger files are read and deflated in pieces
  std::size_t pieceSize = 1u << 20;          // the size of those pieces
};

class ZipWriter {
 public:
  // Creates (or truncates) the archive file at path. nullptr when it cannot be created.
  static std::unique_ptr<ZipWriter> Create(std::u16string_view path);
  static std::unique_ptr<ZipWriter> Create(std::u16string_view path,
                                           const ZipWriterOptions& options);

  // Abandons an archive that was not closed: the file is left incomplete.
  virtual ~ZipWriter() = default;

  // Adds an entry named entryName (components separated by backslashes; stored with '/', in
  // UTF-8 with the UTF-8 flag when not pure ASCII) whose content is the file at sourcePath. A
  // source that cannot be opened gives no entry, and the archive stays usable. Returns 0 when the
  // entry was written or accepted for writing, nonzero when it was refused.
  // A source that is not there (or not a regular file) is refused at once; one that exists but
  // cannot be read when its turn comes is left out later and counted in entriesSkipped.
  // Entries are compressed on worker threads and written strictly in the order they were added;
  // AddEntry blocks while the memory budget is in use. Call from one thread at a time.
  virtual int AddEntry(std::u16string_view entryName, std::u16string_view sourcePath) = 0;

  // Writes every accepted entry, the central directory and the end record, and closes the file.
  // 0 on success, nonzero on any write failure, and also when a source could not be read to
  // the end after its entry had begun (a file that shrank or failed while being packed).
  virtual int Close() = 0;

  // Called (on any thread of the writer; here the one calling AddEntry and Close) after each
  // entry is complete or skipped.
  virtual void SetProgressCallback(std::function<void(const ZipProgress&)> callback) = 0;

  virtual ZipProgress Progress() const = 0;

  // Asks the writer to stop, from any thread: no further piece is read or written, AddEntry
  // refuses, and Close returns nonzero. The caller removes the incomplete file.
  virtual void Cancel() = 0;

  // Sources that were left out (gone, unreadable or not a regular file), in the order added.
  virtual std::vector<ZipLeftOut> LeftOut() const = 0;

  // Why the archive failed, for the user; empty while nothing failed.
  virtual std::u16string FailureReason() const = 0;
};

}  // namespace packaging

#endif  // FERROBOX_PACKAGING_ZIP_WRITER_H_
