#include "zip/zip_writer.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <deque>
#include <limits>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "zip/crc_read.h"
#include "zip/earlier_package.h"
#include "zip/settings_field.h"
#include "zip/zip_buffer_pool.h"
#include "zip/zip_container.h"
#include "zip/zip_entry_encoder.h"
#include "zip/zip_entry_name.h"
#include "platform/file_io.h"
#include "platform/process.h"
#include "platform/sha256.h"
#include "platform/sync.h"

namespace zip {

namespace {

// Entries this large reserve Zip64 fields in their local header (deflate may grow data a little).
constexpr std::uint64_t kZip64Threshold = 0xF0000000u;
// An earlier entry up to this size may be taken: its check reads the file whole, and encoding it
// afresh when the check fails reads it whole too (in pieces, as a fresh pack would).
constexpr std::uint64_t kReuseLimit = 64u << 20;
// Look-ahead for the workers while a large entry holds up the writer; the memory budget is the
// real bound, this one only caps the bookkeeping of many tiny files.
constexpr std::size_t kMaxQueuedJobs = 16384;
constexpr std::size_t kFailed = std::numeric_limits<std::size_t>::max();
// Raise with any change to how the writer lays out an entry's data (pieces, the whole-file rule).
constexpr int kWriterFormatVersion = 5;

// The settings field's marker (settings_field.h), naming everything that decides an entry's
// data: equal markers promise that equal content was encoded into equal bytes.
std::string SettingsField(const ZipWriterOptions& options) {
  return SettingsMarker("writer format " + std::to_string(kWriterFormatVersion) + ", " +
                        EncoderSettings() + ", whole up to " +
                        std::to_string(options.wholeFileLimit) + ", pieces of " +
                        std::to_string(options.pieceSize));
}

// One entry being written; shared by the jobs that read it.
struct Entry {
  ZipEntryHeader header;
  std::u16string entryName;  // as added, for reports
  bool storeByType = false;
  bool storeBySample = false;  // set by the first piece, under readMutex, before the others read
  platform::FileLocation sourceLocation;
  platform::FileId listed;  // unknown when the caller did not say
  // The pieces of a large file read it in turn, each its own bytes once, and each hands the last
  // of them on as the next one's dictionary: so the CRC, the dictionary and the encoded bytes all
  // come from one reading, even when the file is rewritten meanwhile.
  platform::Mutex readMutex;
  platform::ConditionVariable readTurn;
  std::uint64_t nextRead = 0;  // offset of the piece whose turn it is
  bool readStopped = false;    // a piece read nothing or too little: later ones read nothing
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
  // Results, set by the worker before done:
  bool done = false;
  Outcome outcome = Outcome::kEncoded;
  int error = 0;         // why, with kLeftOut and kFailed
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
};

void SetError(Job& job, int error) {
  job.outcome = platform::IsMissingFileError(error) ? Outcome::kLeftOut : Outcome::kFailed;
  job.error = error;
}

// The identity is checked on the open file, so no rename or link after the check can slip another
// file in.
bool IsListedFile(const Entry& entry, const platform::ReadableFile& source) {
  if (!entry.listed.Known()) return true;
  platform::FileId opened;
  return source.Identify(&opened) && opened == entry.listed;
}

std::u16string SourceErrorText(int error) {
  if (error == platform::kFolderNotFile) return u"是无法读取的文件夹";
  if (error == platform::kReplacedSinceListed) return u"列出后被换成了另一个文件";
  return error == platform::kNotRegularFile ? u"不是普通文件" : platform::SystemErrorText(error);
}

class ParallelZipWriter final : public ZipWriter {
 public:
  ParallelZipWriter(std::unique_ptr<ZipContainer> container, const ZipWriterOptions& options)
      : m_options(Normalized(options, platform::OpenFileLimit())),
        m_locator(platform::OpenFileLimit()),
        m_settingsField(SettingsField(m_options)),
        m_container(std::move(container)),
        m_pool(m_options.memoryBudget + (m_options.memoryBudget >> 2)) {
    if (!m_options.reuseFrom.empty()) {
      m_earlier = EarlierPackage::Open(m_locator.Locate(m_options.reuseFrom), m_settingsField);
    }
    // Fewer workers only slow the job down; with none it cannot run, and the caller hears why.
    for (unsigned i = 0; i < m_options.threads; ++i) {
      try {
        m_workers.emplace_back([this] { WorkerLoop(); });
      } catch (const std::system_error&) {
        if (m_workers.empty()) throw;
        break;
      }
    }
  }

  ~ParallelZipWriter() override {
    StopWorkers();
    for (auto& job : m_jobs) ReleaseBuffers(*job);
  }

  using ZipWriter::AddEntry;
  int AddEntry(std::u16string_view entryName, std::u16string_view sourcePath,
               const platform::FileId& listed) override {
    if (!m_container || m_stopped) return -1;
    // Only a look-up here: workers open the file, so that queued entries hold no descriptors.
    auto entry = std::make_shared<Entry>();
    entry->entryName = entryName;
    entry->listed = listed;
    entry->sourceLocation = m_locator.Locate(sourcePath);
    std::uint64_t size = 0;
    int error = 0;
    if (!platform::StatReadableFile(entry->sourceLocation, &size, &entry->header.modified,
                                    &error)) {
      if (platform::IsMissingFileError(error)) {
        LeaveOut(entry->entryName, error);
      } else {
        Fail(ReadFailureText(entryName, error));
      }
      return -1;
    }
    Describe(*entry, size);

    const EarlierEntry* earlier = size <= kReuseLimit ? FindEarlier(*entry, size) : nullptr;
    if (size <= m_options.wholeFileLimit || earlier) {
      auto job = std::make_unique<Job>();
      job->entry = entry;
      job->whole = job->first = job->last = true;
      job->inPieces = size > m_options.wholeFileLimit;
      job->length = static_cast<std::size_t>(size);
      // The source and its encoded data. An earlier entry that is taken needs neither, and gives
      // the budget back when its check is done.
      job->cost = BufferPool::RoundedSize(job->length) +
                  BufferPool::RoundedSize(job->inPieces ? PiecesBound(job->length) : job->length);
      job->earlier = earlier;
      Enqueue(std::move(job));
    } else {
      for (std::uint64_t offset = 0; offset < size && !m_stopped; offset += m_options.pieceSize) {
        auto job = std::make_unique<Job>();
        job->entry = entry;
        job->offset = offset;
        job->length =
            static_cast<std::size_t>(std::min<std::uint64_t>(m_options.pieceSize, size - offset));
        job->first = offset == 0;
        job->last = offset + job->length == size;
        job->cost = BufferPool::RoundedSize(job->length + kDeflateWindow) +
                    BufferPool::RoundedSize(EntryEncoder::PieceBound(job->length));
        Enqueue(std::move(job));
      }
    }
    return m_stopped ? -1 : 0;
  }

  int AddEntryFromMemory(std::u16string_view entryName, std::string_view bytes,
                         std::time_t modified) override {
    if (!m_container || m_stopped) return -1;
    auto entry = std::make_shared<Entry>();
    entry->entryName = entryName;
    entry->header.modified = modified;
    Describe(*entry, bytes.size());
    auto job = std::make_unique<Job>();
    job->entry = entry;
    job->whole = job->first = job->last = job->preloaded = true;
    job->length = job->sourceSize = bytes.size();
    job->cost = 2 * BufferPool::RoundedSize(job->length);
    job->input = m_pool.Acquire(job->length);
    if (!job->input.data) {
      Fail(ReadFailureText(entryName, platform::kErrorOutOfMemory));
      return -1;
    }
    std::copy(bytes.begin(), bytes.end(), job->input.data);
    Enqueue(std::move(job));
    return m_stopped ? -1 : 0;
  }

  int Close() override {
    if (!m_container) return -1;
    {
      std::unique_lock lock(m_mutex);
      for (;;) {
        WriteReadyJobs(lock);
        if (m_jobs.empty() || m_stopped) break;
        m_writerWake.wait(lock);
      }
    }
    StopWorkers();
    for (auto& job : m_jobs) ReleaseBuffers(*job);
    m_jobs.clear();
    m_locator.Release();
    // Let go of the earlier package before the caller puts this archive in its place.
    m_earlier = EarlierPackage();
    if (m_stopped) {
      m_container->Abandon();
      m_container.reset();
      return -1;
    }
    const bool closed = m_container->Close();
    if (!closed) Fail(WriteFailureText());
    m_container.reset();
    return closed ? 0 : -1;
  }

  void SetProgressCallback(std::function<void(const ZipProgress&)> callback) override {
    std::lock_guard lock(m_progressMutex);
    m_callback = std::move(callback);
  }

  ZipProgress Progress() const override {
    std::lock_guard lock(m_progressMutex);
    return m_progress;
  }

  void Cancel() override { Stop(u"已取消"); }

  std::vector<ZipLeftOut> LeftOut() const override {
    std::lock_guard lock(m_progressMutex);
    return m_leftOut;
  }

  std::u16string FailureReason() const override {
    std::lock_guard lock(m_progressMutex);
    return m_failureReason;
  }

 private:
  static ZipWriterOptions Normalized(ZipWriterOptions options, std::size_t openFileLimit) {
    if (options.threads == 0) options.threads = std::max(1u, std::thread::hardware_concurrency());
    // Each worker holds a source open; under a tight limit they would crowd out the rest.
    options.threads =
        static_cast<unsigned>(std::clamp<std::size_t>(openFileLimit / 4, 1, options.threads));
    options.pieceSize = std::clamp<std::size_t>(options.pieceSize, 4096, 64u << 20);
    options.wholeFileLimit = std::max<std::uint64_t>(options.wholeFileLimit, options.pieceSize);
    return options;
  }

  // The encoded size that pieces of a file of size bytes may take at most.
  std::size_t PiecesBound(std::size_t size) const {
    const std::size_t pieces = (size + m_options.pieceSize - 1) / m_options.pieceSize;
    return pieces * EntryEncoder::PieceBound(m_options.pieceSize);
  }

  void Describe(Entry& entry, std::uint64_t size) const {
    if (m_options.latestTime) {
      entry.header.universalTime = true;
      entry.header.modified = std::min(entry.header.modified, *m_options.latestTime);
    }
    StoredEntryName name = MakeStoredEntryName(entry.entryName);
    entry.header.utf8Name = name.utf8;
    entry.header.zip64 = size >= kZip64Threshold;
    entry.header.extraFields = m_settingsField;
    entry.storeByType = IsCompressedType(name.bytes);
    entry.header.name = std::move(name.bytes);
  }

  // Caller thread. The earlier entry that may hold this whole entry's data: same name, size, time
  // and store rule. Its content is proved equal later, once the source is read.
  const EarlierEntry* FindEarlier(const Entry& entry, std::uint64_t size) const {
    if (m_earlier.IsEmpty() || size == 0) return nullptr;
    const EarlierEntry* earlier = m_earlier.Find(entry.header.name);
    if (earlier == nullptr || earlier->size != size ||
        earlier->dosTime != DosDateTime(entry.header) ||
        (entry.storeByType && earlier->method != 0)) {
      return nullptr;
    }
    // Fresh data is deflated only when that makes it smaller, and stored as it is otherwise.
    const bool sized =
        earlier->method == 0 ? earlier->compressedSize == size : earlier->compressedSize < size;
    return sized ? earlier : nullptr;
  }

  static std::u16string ReadFailureText(std::u16string_view entryName, int error) {
    return u"读取失败：" + std::u16string(entryName) + u"：" + SourceErrorText(error);
  }

  std::u16string WriteFailureText() const {
    return u"写入失败：" + platform::SystemErrorText(m_container->error());
  }

  // Caller thread. Waits while the budget or the queue is full, writing what is ready meanwhile.
  // Drops the job when the writer stops.
  void Enqueue(std::unique_ptr<Job> job) {
    std::unique_lock lock(m_mutex);
    for (;;) {
      WriteReadyJobs(lock);
      if (m_stopped) {
        ReleaseBuffers(*job);
        return;
      }
      const bool fits = m_inFlight + job->cost <= m_options.memoryBudget;
      if (m_jobs.empty() || (fits && m_jobs.size() < kMaxQueuedJobs)) break;
      m_writerWake.wait(lock);
    }
    m_inFlight += job->cost;
    m_jobs.push_back(std::move(job));
    m_workerWake.notify_one();
  }

  // Caller thread, with m_mutex held on entry and exit. Writes finished jobs at the head.
  void WriteReadyJobs(std::unique_lock<platform::Mutex>& lock) {
    while (!m_stopped && !m_jobs.empty() && m_jobs.front()->done) {
      std::unique_ptr<Job> job = std::move(m_jobs.front());
      m_jobs.pop_front();
      --m_assigned;
      lock.unlock();
      Write(*job);
      ReleaseBuffers(*job);
      const std::size_t cost = job->cost;
      job.reset();  // closes the source after its last piece
      lock.lock();
      m_inFlight -= cost;
    }
  }

  // Caller thread.
  void Write(Job& job) {
    Entry& entry = *job.entry;
    if (entry.ended || job.outcome == Outcome::kSkipped) return;
    if (job.outcome == Outcome::kLeftOut && !entry.begun) {
      entry.ended = true;
      LeaveOut(entry.entryName, job.error);
      return;
    }
    if (job.outcome != Outcome::kEncoded) {
      Fail(ReadFailureText(entry.entryName, job.error));
      return;
    }
    if (job.changed) {
      Fail(u"文件在打包时被改动：" + entry.entryName);
      return;
    }
    if (!entry.begun) {
      entry.header.method =
          job.stored || entry.storeByType ? ZipMethod::kStored : ZipMethod::kDeflated;
      // Pieces are hashed as they come; their digest replaces the placeholder at the end.
      entry.header.centralExtraFields =
          WithDigest(m_settingsField, job.whole ? job.digest : platform::Sha256Digest{});
      m_container->BeginEntry(entry.header);
      entry.begun = true;
    }
    if (job.reused && !job.data) {
      if (!CopyEarlierData(job)) return;
    } else {
      m_container->Write(job.data, job.dataSize);
    }
    entry.crc = job.first ? job.crc : Crc32Combine(entry.crc, job.crc, job.sourceSize);
    entry.written += job.sourceSize;
    const bool deflated = entry.header.method == ZipMethod::kDeflated;
    if (!job.whole && deflated) entry.dataHash.Update(job.data, job.dataSize);
    if (job.last) {
      std::string central;
      if (!job.whole) {
        std::optional<platform::Sha256Digest> digest = entry.contentDigest;
        if (digest && deflated) {
          const std::optional<platform::Sha256Digest> data = entry.dataHash.Finish();
          digest = data ? DeflatedDigest(*digest, *data) : std::nullopt;
        }
        if (!digest) return Fail(ReadFailureText(entry.entryName, platform::kErrorOutOfMemory));
        central = WithDigest(m_settingsField, *digest);
      }
      m_container->EndEntry(entry.crc, entry.written, central);
      entry.ended = true;
    }
    if (m_container->failed()) {
      Fail(WriteFailureText());
      return;
    }
    Report(job.sourceSize, job.last, job.reused);
  }

  // Caller thread. Copies a reused entry's data from the earlier package, checked once more as it
  // goes: it was checked by a worker, but the package might have been changed since.
  bool CopyEarlierData(const Job& job) {
    if (m_copyScratch.empty()) m_copyScratch.resize(kCrcPiece);
    const bool copied = m_earlier.CopyData(*job.earlier, job.earlierData, m_copyScratch.data(),
                                           [this](const std::uint8_t* data, std::size_t size) {
                                             return m_container->Write(data, size);
                                           });
    if (copied) return true;
    Fail(m_container->failed()
             ? WriteFailureText()
             : u"旧的包在打包时被改动或无法读取，请再打包一次：" + m_options.reuseFrom);
    return false;
  }

  void WorkerLoop() {
    EntryEncoder encoder;
    platform::Sha256 hash;              // of the whole files, as they are read
    std::vector<std::uint8_t> scratch;  // for checking a file against the earlier package
    std::unique_lock lock(m_mutex);
    for (;;) {
      m_workerWake.wait(lock, [this] { return m_stopping || m_assigned < m_jobs.size(); });
      if (m_stopping) return;  // abandoned or drained: queued jobs are not needed any more
      Job* job = m_jobs[m_assigned++].get();
      lock.unlock();
      const auto start = m_options.taskTimer ? std::chrono::steady_clock::now()
                                             : std::chrono::steady_clock::time_point();
      if (job->whole) {
        EncodeWhole(*job, encoder, hash, scratch);
      } else {
        EncodePiece(*job, encoder);
      }
      if (m_options.taskTimer) {
        m_options.taskTimer(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
      }
      lock.lock();
      job->done = true;
      // A taken entry holds its data's buffer at most, or none: the rest of the budget held for
      // reading and encoding the file may go to the jobs behind it.
      const std::size_t held = job->output.data ? job->output.capacity : 0;
      const bool budgetFreed = job->reused && job->cost > held;
      if (budgetFreed) m_inFlight -= std::exchange(job->cost, held) - held;
      if (budgetFreed || job == m_jobs.front().get()) m_writerWake.notify_one();
    }
  }

  // Worker thread: the whole file in memory, deflated unless that does not make it smaller, and
  // its digest, hashed as it is read.
  void EncodeWhole(Job& job, EntryEncoder& encoder, platform::Sha256& hash,
                   std::vector<std::uint8_t>& scratch) {
    Entry& entry = *job.entry;
    if (m_stopped) {
      job.outcome = Outcome::kSkipped;
      return;
    }
    if (!job.preloaded) {
      int error = 0;
      platform::ReadableFile source =
          platform::ReadableFile::OpenListed(entry.sourceLocation, job.length, &error);
      if (!source) return SetError(job, error);
      if (!IsListedFile(entry, source)) return SetError(job, platform::kReplacedSinceListed);
      if (job.earlier && TakeEarlier(job, source, hash, scratch)) return;
      // One byte more than listed shows whether the file grew since; it is then taken as it is
      // now, as long as it may still be read whole.
      long long count = -1;
      for (int attempt = 0; attempt < 2; ++attempt) {
        m_pool.Release(std::exchange(job.input, {}));
        job.input = m_pool.Acquire(job.length + 1);
        if (!job.input.data) return SetError(job, platform::kErrorOutOfMemory);
        hash.Reset();
        count =
            ReadFromStartWithCrc(source, job.input.data, job.length + 1, &job.crc, &error, &hash);
        std::uint64_t size = 0;
        if (count <= static_cast<long long>(job.length) || !source.CurrentSize(&size) ||
            size > (job.inPieces ? kReuseLimit : m_options.wholeFileLimit)) {
          break;
        }
        job.length = static_cast<std::size_t>(size);
      }
      if (count < 0) return SetError(job, error);
      job.changed = count > static_cast<long long>(job.length);
      if (job.changed) return;  // the archive fails
      job.sourceSize = static_cast<std::size_t>(count);
    } else {
      job.crc = Crc32(0, job.input.data, job.sourceSize);
      hash.Reset();
      hash.Update(job.input.data, job.sourceSize);
    }
    const std::optional<platform::Sha256Digest> content = hash.Finish();
    if (!content) return SetError(job, platform::kErrorOutOfMemory);
    if (job.inPieces) return EncodeInPieces(job, *content, encoder, hash);
    const auto storeBySample = [&] {
      return job.sourceSize >= EntryEncoder::kSampledSize &&
             encoder.LooksIncompressible(job.input.data, job.sourceSize);
    };
    if (!entry.storeByType && job.sourceSize > 1 && !storeBySample()) {
      job.output = m_pool.Acquire(job.sourceSize - 1);
      const std::size_t size = job.output.data
                                   ? encoder.DeflateWhole(job.input.data, job.sourceSize,
                                                          job.output.data, job.sourceSize - 1)
                                   : 0;
      if (size > 0) {
        m_pool.Release(std::exchange(job.input, {}));
        job.data = job.output.data;
        job.dataSize = size;
        hash.Update(job.data, job.dataSize);
        const std::optional<platform::Sha256Digest> data = hash.Finish();
        const std::optional<platform::Sha256Digest> digest =
            data ? DeflatedDigest(*content, *data) : std::nullopt;
        if (!digest) return SetError(job, platform::kErrorOutOfMemory);
        job.digest = *digest;
        return;
      }
      m_pool.Release(std::exchange(job.output, {}));
    }
    job.stored = true;
    job.data = job.input.data;
    job.dataSize = job.sourceSize;
    job.digest = *content;
  }

  // Worker thread: a file above the whole-file limit, in memory, encoded as its pieces would be
  // (the same sample, dictionaries and flushes), for a file whose earlier entry was not taken.
  void EncodeInPieces(Job& job, const platform::Sha256Digest& content, EntryEncoder& encoder,
                      platform::Sha256& hash) {
    const std::uint8_t* input = job.input.data;
    const std::size_t size = job.sourceSize;
    const std::size_t first = std::min(size, m_options.pieceSize);
    if (job.entry->storeByType || encoder.LooksIncompressible(input, first)) {
      job.stored = true;
      job.data = input;
      job.dataSize = size;
      job.digest = content;
      return;
    }
    const std::size_t capacity = PiecesBound(size);
    job.output = m_pool.Acquire(capacity);
    if (!job.output.data) return SetError(job, platform::kErrorOutOfMemory);
    std::size_t written = 0;
    for (std::size_t offset = 0; offset < size; offset += m_options.pieceSize) {
      if (m_stopped) {
        job.outcome = Outcome::kSkipped;
        return;
      }
      const std::size_t length = std::min(m_options.pieceSize, size - offset);
      const std::size_t window = std::min(kDeflateWindow, offset);
      const std::size_t encoded = encoder.DeflatePiece(
          input + offset - window, window, input + offset, length, offset + length == size,
          job.output.data + written, capacity - written);
      if (encoded == kFailed) return SetError(job, platform::kErrorOutOfMemory);
      written += encoded;
    }
    m_pool.Release(std::exchange(job.input, {}));
    job.data = job.output.data;
    job.dataSize = written;
    hash.Update(job.data, job.dataSize);
    const std::optional<platform::Sha256Digest> data = hash.Finish();
    const std::optional<platform::Sha256Digest> digest =
        data ? DeflatedDigest(content, *data) : std::nullopt;
    if (!digest) return SetError(job, platform::kErrorOutOfMemory);
    job.digest = *digest;
  }

  // Worker thread, with the source open. Takes the earlier package's data when the source has the
  // CRC-32 stored for it and, with the data, gives the digest of its settings field (a CRC-32
  // anyone can match with other bytes; a SHA-256 digest no one can). With the same settings,
  // that data is what encoding the source would give. Both are only checked here, through
  // scratch, not kept: the writer copies the earlier data when its turn comes, and when it is not
  // taken, the caller reads the source afresh.
  bool TakeEarlier(Job& job, platform::ReadableFile& source, platform::Sha256& hash,
                   std::vector<std::uint8_t>& scratch) {
    const EarlierEntry& earlier = *job.earlier;
    if (scratch.empty()) scratch.resize(kCrcPiece);
    std::uint32_t crc = 0;
    int error = 0;
    hash.Reset();
    // One byte more than listed shows a file that grew.
    if (CrcFromStart(source, job.length + 1, scratch.data(), &crc, &error, &hash) !=
            static_cast<long long>(earlier.size) ||
        crc != earlier.crc) {
      return false;
    }
    const std::optional<CheckedData> data =
        m_earlier.CheckData(earlier, job.entry->header.name, scratch.data(), hash);
    if (!data) return false;
    job.earlierData = *data;
    job.dataSize = static_cast<std::size_t>(earlier.compressedSize);
    // Data of one piece is in scratch now: kept, it spares the writer a read of its own, the
    // cost that counts when the files are many and small.
    if (job.dataSize <= kCrcPiece) {
      job.output = m_pool.Acquire(job.dataSize);
      if (job.output.data) {
        std::copy_n(scratch.data(), job.dataSize, job.output.data);
        job.data = job.output.data;
      }
    }
    job.sourceSize = static_cast<std::size_t>(earlier.size);
    job.crc = crc;
    job.digest = earlier.digest;
    job.stored = earlier.method == 0;
    job.reused = true;
    return true;
  }

  // Worker thread: one piece of a large file, deflated with the window that precedes it so that
  // the pieces form one stream.
  void EncodePiece(Job& job, EntryEncoder& encoder) {
    Entry& entry = *job.entry;
    job.input = m_pool.Acquire(kDeflateWindow + job.length);
    std::size_t window = 0;
    {
      // Pieces are taken in order, so the one whose turn it is has a worker already.
      std::unique_lock lock(entry.readMutex);
      entry.readTurn.wait(lock, [&] { return entry.nextRead == job.offset || entry.readStopped; });
      const bool read = ReadPiece(job, &window);
      if (!read) entry.readStopped = true;
      // Judged before the later pieces are read, so that they all take the same way.
      if (read && job.first && !entry.storeByType) {
        entry.storeBySample = encoder.LooksIncompressible(job.input.data + window, job.sourceSize);
      }
      entry.readTurn.notify_all();
      if (!read) return;
    }
    const std::uint8_t* piece = job.input.data + window;
    job.crc = Crc32(0, piece, job.sourceSize);
    if (entry.storeByType || entry.storeBySample) {
      job.stored = true;
      job.data = piece;
      job.dataSize = job.sourceSize;
      return;
    }
    if (m_stopped) {
      job.outcome = Outcome::kSkipped;
      return;
    }
    const std::size_t bound = EntryEncoder::PieceBound(job.sourceSize);
    job.output = m_pool.Acquire(bound);
    const std::size_t size =
        job.output.data ? encoder.DeflatePiece(job.input.data, window, piece, job.sourceSize,
                                               job.last, job.output.data, bound)
                        : kFailed;
    if (size == kFailed) return SetError(job, platform::kErrorOutOfMemory);
    m_pool.Release(std::exchange(job.input, {}));
    job.data = job.output.data;
    job.dataSize = size;
  }

  // Worker thread, holding the entry's read turn. Puts the window and then the piece into the
  // job's input. false when later pieces are not to be read.
  bool ReadPiece(Job& job, std::size_t* window) {
    Entry& entry = *job.entry;
    if (entry.readStopped || m_stopped) {
      job.outcome = Outcome::kSkipped;  // the piece that stopped the reading reports why
      return false;
    }
    if (!job.input.data) {
      SetError(job, platform::kErrorOutOfMemory);
      return false;
    }
    int error = 0;
    if (job.first) {
      entry.source = platform::ReadableFile::Open(entry.sourceLocation, &error);
      if (!entry.source || !IsListedFile(entry, entry.source)) {
        SetError(job, entry.source ? platform::kReplacedSinceListed : error);
        return false;
      }
    }
    *window = entry.window.size();
    std::copy(entry.window.begin(), entry.window.end(), job.input.data);
    const long long count =
        entry.source.ReadAt(job.offset, job.input.data + *window, job.length, &error);
    if (count < 0) {
      SetError(job, error);
      if (!job.first) job.outcome = Outcome::kFailed;  // part of the entry is written already
      return false;
    }
    job.sourceSize = static_cast<std::size_t>(count);
    if (job.sourceSize < job.length) {
      job.changed = true;  // shrank since it was listed
      return false;
    }
    if (job.last) {
      // A file still being written (a log, a build output) must not go in cut off at its old end.
      std::uint8_t beyond = 0;
      const long long more = entry.source.ReadAt(job.offset + job.length, &beyond, 1, &error);
      if (more < 0) {
        SetError(job, error);
        if (!job.first) job.outcome = Outcome::kFailed;
        return false;
      }
      if (more > 0) {
        job.changed = true;
        return false;
      }
    }
    entry.nextRead += job.length;
    entry.contentHash.Update(job.input.data + *window, job.sourceSize);
    if (job.last) entry.contentDigest = entry.contentHash.Finish();
    if (!entry.storeByType) {
      const std::uint8_t* end = job.input.data + *window + job.sourceSize;
      const std::size_t keep = std::min(kDeflateWindow, *window + job.sourceSize);
      entry.window.assign(end - keep, end);
    }
    return true;
  }

  void ReleaseBuffers(Job& job) {
    m_pool.Release(std::exchange(job.input, {}));
    m_pool.Release(std::exchange(job.output, {}));
  }

  void StopWorkers() {
    {
      std::lock_guard lock(m_mutex);
      m_stopping = true;
    }
    m_workerWake.notify_all();
    for (std::thread& worker : m_workers) worker.join();
    m_workers.clear();
  }

  // Any thread. The first reason given is the one kept.
  void Stop(std::u16string reason) {
    {
      std::lock_guard lock(m_progressMutex);
      if (m_failureReason.empty()) m_failureReason = std::move(reason);
    }
    {
      std::lock_guard lock(m_mutex);
      m_stopped = true;
    }
    m_writerWake.notify_all();
    m_workerWake.notify_all();
  }

  void Fail(std::u16string reason) { Stop(std::move(reason)); }

  void LeaveOut(const std::u16string& entryName, int error) {
    {
      std::lock_guard lock(m_progressMutex);
      m_leftOut.push_back({entryName, SourceErrorText(error)});
      ++m_progress.entriesSkipped;
    }
    Notify();
  }

  void Report(std::uint64_t bytes, bool entryWritten, bool reused) {
    {
      std::lock_guard lock(m_progressMutex);
      m_progress.bytesRead += bytes;
      if (entryWritten) ++m_progress.entriesWritten;
      if (reused) ++m_progress.entriesReused;
    }
    Notify();
  }

  void Notify() {
    std::function<void(const ZipProgress&)> callback;
    ZipProgress progress;
    {
      std::lock_guard lock(m_progressMutex);
      progress = m_progress;
      callback = m_callback;
    }
    if (callback) callback(progress);
  }

  const ZipWriterOptions m_options;
  platform::FileLocator m_locator;  // caller thread only
  const std::string m_settingsField;
  EarlierPackage m_earlier;  // read by the workers; emptied only once they have ended
  std::unique_ptr<ZipContainer> m_container;  // caller thread only
  std::vector<std::uint8_t> m_copyScratch;    // caller thread only
  BufferPool m_pool;

  platform::Mutex m_mutex;  // guards the queue below, and the changes of m_stopped
  platform::ConditionVariable m_workerWake;
  platform::ConditionVariable m_writerWake;
  std::deque<std::unique_ptr<Job>> m_jobs;  // in archive order; the head is written next
  std::size_t m_assigned = 0;               // jobs at the head already taken by a worker
  std::size_t m_inFlight = 0;               // sum of the queued jobs' costs
  bool m_stopping = false;                  // the workers are to end
  std::vector<std::thread> m_workers;
  // Failed or cancelled: nothing more is read, encoded or written. Read without the lock.
  std::atomic<bool> m_stopped{false};

  mutable platform::Mutex m_progressMutex;
  ZipProgress m_progress;
  std::vector<ZipLeftOut> m_leftOut;
  std::u16string m_failureReason;
  std::function<void(const ZipProgress&)> m_callback;
};

}  // namespace

std::unique_ptr<ZipWriter> ZipWriter::Create(std::u16string_view path) {
  return Create(path, ZipWriterOptions());
}

std::unique_ptr<ZipWriter> ZipWriter::Create(std::u16string_view path,
                                             const ZipWriterOptions& options) {
  std::unique_ptr<ZipContainer> container = ZipContainer::Create(path);
  if (!container) return nullptr;
  return std::make_unique<ParallelZipWriter>(std::move(container), options);
}

}  // namespace zip
