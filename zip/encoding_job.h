// Encoding jobs: the ZIP writer's units of work. A job is a whole file (read, checked against the
// earlier package, deflated unless that does not shrink it, hashed) or one piece of a large file
// (read in its turn, deflated with the window before it so that the pieces form one stream).
// The writer makes jobs on the caller's thread, one worker runs each (JobEncoder), and the caller's
// thread writes it; the scheduler hands them over (write_scheduler.h).
#ifndef FERROBOX_ZIP_ENCODING_JOB_H_
#define FERROBOX_ZIP_ENCODING_JOB_H_

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/file_id.h"
#include "platform/file_io.h"
#include "platform/sha256.h"
#include "platform/sync.h"
#include "zip/earlier_package.h"
#include "zip/zip_buffer_pool.h"
#include "zip/zip_container.h"
#include "zip/zip_entry_encoder.h"
#include "zip/zip_writer.h"

namespace zip {

class EntryReuse;

// One entry being written; shared by the jobs that read it.
struct Entry {
  ZipEntryHeader header;
  std::u16string entryName;  // as added, for reports
  bool storeByType = false;
  bool storeBySample = false;  // set by the first piece, under readMutex, before the others read
  platform::FileLocation sourceLocation;
  platform::FileId listed;                  // unknown when the caller did not say
  std::shared_ptr<EntryObserver> observer;  // sees the content as it is read, when set
  // The pieces of a large file read it in turn, each its own bytes once, and each hands the last
  // of them on as the next one's dictionary: so the CRC, the dictionary and the encoded bytes all
  // come from one reading, even when the file is rewritten meanwhile.
  platform::Mutex readMutex;
  platform::ConditionVariable readTurn;
  std::uint64_t nextRead = 0;               // offset of the piece whose turn it is
  platform::ConditionVariable observeTurn;  // the same for the observer, under readMutex
  std::uint64_t nextObserved = 0;
  bool readStopped = false;  // a piece read nothing or too little: later ones read nothing
  platform::ReadableFile source;
  std::vector<std::uint8_t> window;  // the last bytes read, at most kDeflateWindow
  platform::Sha256 contentHash;      // of the pieces read so far
  std::optional<platform::Sha256Digest> contentDigest;  // set by the last piece, when read
  // Writer thread only:
  bool begun = false;
  bool ended = false;
  std::uint32_t crc = 0;
  std::uint64_t written = 0;
  platform::Sha256 dataHash;  // of the pieces' data written so far
};

enum class Outcome {
  kEncoded,
  kLeftOut,  // the source is not there for this user; nothing of it was read
  kFailed,   // the source could not be read: the archive cannot be complete
  kSkipped,  // not attempted: the writer is stopping, or an earlier piece failed
};

// A unit of work: a whole file, or one piece of a large one.
struct Job {
  std::shared_ptr<Entry> entry;
  std::uint64_t offset = 0;
  std::size_t length = 0;
  bool whole = false;
  bool inPieces = false;                  // a whole job whose file is above the whole-file limit
  bool preloaded = false;                 // a whole entry whose bytes are in input already
  const EarlierEntry* earlier = nullptr;  // the earlier package's entry of this name, if any
  bool first = false;
  bool last = false;
  std::size_t cost = 0;  // budget bytes held until written
  bool taken = false;    // by a worker; the scheduler's, under its lock
  // Results, set by the worker before done:
  bool done = false;
  Outcome outcome = Outcome::kEncoded;
  int error = 0;         // why, with kLeftOut and kFailed (platform/file_io.h's numbers)
  bool changed = false;  // the file's size changed while it was read
  bool stored = false;
  // Data is the earlier package's, checked intact: in output when small, else only at
  // earlierData in it.
  bool reused = false;
  CheckedData earlierData;
  PoolBuffer input;
  PoolBuffer output;
  const std::uint8_t* data = nullptr;  // what goes into the archive
  std::size_t dataSize = 0;
  std::size_t sourceSize = 0;
  std::uint32_t crc = 0;
  platform::Sha256Digest digest{};  // a whole entry's, for its settings field

  // The budget bytes a done job still holds: a taken entry holds its data's buffer at most.
  std::size_t HeldCost() const;
};

// Sets the outcome for a source that could not be read: left out when it is not there for this
// user, failed otherwise.
void SetError(Job& job, int error);

// Gives a job's buffers back to the pool.
void ReleaseBuffers(Job& job, BufferPool& pool);

// The encoded size that pieces (of pieceSize) of a file of size bytes may take at most.
std::size_t PiecesBound(std::size_t size, std::size_t pieceSize);

// What the workers' encoders share. All of it outlives them.
struct EncodingContext {
  std::size_t pieceSize = 0;
  std::uint64_t wholeFileLimit = 0;
  BufferPool* pool = nullptr;
  const EntryReuse* reuse = nullptr;
  const std::atomic<bool>* stopped = nullptr;  // the writer is stopping: skip what is left
  // Hands work to the first worker free (WriteScheduler::Post); unset, a worker does all alone.
  std::function<void(std::function<void()>)> post;
};

// One worker's encoder and scratch state; one per worker thread. Run sets the job's results
// (Job's second half); it reads the source, never writes the archive.
class JobEncoder {
 public:
  explicit JobEncoder(const EncodingContext& context) : m_context(context) {}
  JobEncoder(const JobEncoder&) = delete;
  JobEncoder& operator=(const JobEncoder&) = delete;

  void Run(Job& job);

 private:
  void EncodeWhole(Job& job);
  void EncodeInPieces(Job& job, const platform::Sha256Digest& content);
  void EncodePiece(Job& job);
  bool ReadPiece(Job& job, std::size_t* window);
  bool Stopped() const { return *m_context.stopped; }

  const EncodingContext m_context;
  EntryEncoder m_encoder;
  platform::Sha256 m_hash;              // of the whole files, as they are read
  std::vector<std::uint8_t> m_scratch;  // for checking a file against the earlier package
};

}  // namespace zip

#endif  // FERROBOX_ZIP_ENCODING_JOB_H_
