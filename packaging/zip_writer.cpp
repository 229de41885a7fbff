#include "packaging/zip_writer.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <limits>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "packaging/zip_buffer_pool.h"
#include "packaging/zip_container.h"
#include "packaging/zip_entry_encoder.h"
#include "packaging/zip_entry_name.h"
#include "packaging/zip_file_io.h"
#include "platform/file_system.h"

namespace packaging {

namespace {

// Entries this large reserve Zip64 fields in their local header (deflate may grow data a little).
constexpr std::uint64_t kZip64Threshold = 0xF0000000u;
// Look-ahead for the workers while a large entry holds up the writer; the memory budget is the
// real bound, this one only caps the bookkeeping of many tiny files.
constexpr std::size_t kMaxQueuedJobs = 16384;
constexpr std::size_t kFailed = std::numeric_limits<std::size_t>::max();

// One entry being written; shared by the jobs that read it.
struct Entry {
  ZipEntryHeader header;
  std::u16string entryName;  // as added, for reports
  bool storeByType = false;
  SourceLocation sourceLocation;
  std::uint64_t listedSize = 0;
  // Pieces of a large file share one open file, opened by whichever piece runs first.
  std::once_flag opened;
  std::unique_ptr<SourceFile> source;
  // Writer thread only:
  bool begun = false;
  bool ended = false;
  std::uint32_t crc = 0;
  std::uint64_t written = 0;
};

// A unit of work: a whole file, or one piece of a large one.
struct Job {
  std::shared_ptr<Entry> entry;
  std::uint64_t offset = 0;
  std::size_t length = 0;
  bool whole = false;
  bool first = false;
  bool last = false;
  std::size_t cost = 0;  // budget bytes held until written
  // Results, set by the worker before done:
  bool done = false;
  bool readError = false;
  bool resourceError = false;  // no memory, or the encoder failed: the archive cannot be complete
  bool incomplete = false;     // the data read is not the whole file (it changed meanwhile)
  bool stored = false;
  PoolBuffer input;
  PoolBuffer output;
  const std::uint8_t* data = nullptr;  // what goes into the archive
  std::size_t dataSize = 0;
  std::size_t sourceSize = 0;
  std::uint32_t crc = 0;
};

class ParallelZipWriter final : public ZipWriter {
 public:
  ParallelZipWriter(std::unique_ptr<ZipContainer> container, const ZipWriterOptions& options)
      : m_options(Normalized(options)),
        m_container(std::move(container)),
        m_pool(m_options.memoryBudget + (m_options.memoryBudget >> 2)) {
    for (unsigned i = 0; i < m_options.threads; ++i) {
      m_workers.emplace_back([this] { WorkerLoop(); });
    }
  }

  ~ParallelZipWriter() override {
    StopWorkers();
    for (auto& job : m_jobs) ReleaseBuffers(*job);
  }

  int AddEntry(std::u16string_view entryName, std::u16string_view sourcePath) override {
    if (!m_container || m_container->failed() || m_cancelled) return -1;
    // Only a look-up here: workers open the file, so that queued entries hold no descriptors.
    auto entry = std::make_shared<Entry>();
    entry->sourceLocation = Locate(platform::NativePath(sourcePath));
    std::uint64_t size = 0;
    if (!StatSourceFile(entry->sourceLocation, &size, &entry->header.modified)) {
      Report(0, true, entryName);
      return -1;
    }
    entry->entryName = entryName;
    StoredEntryName name = MakeStoredEntryName(entryName);
    entry->header.utf8Name = name.utf8;
    entry->header.zip64 = size >= kZip64Threshold;
    entry->storeByType = IsCompressedType(name.bytes);
    entry->header.name = std::move(name.bytes);
    entry->listedSize = size;

    if (size <= m_options.wholeFileLimit) {
      auto job = std::make_unique<Job>();
      job->entry = entry;
      job->whole = job->first = job->last = true;
      job->length = static_cast<std::size_t>(size);
      job->cost = 2 * BufferPool::RoundedSize(job->length);
      Enqueue(std::move(job));
    } else {
      for (std::uint64_t offset = 0; offset < size; offset += m_options.pieceSize) {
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
    return m_container->failed() ? -1 : 0;
  }

  int Close() override {
    if (!m_container) return -1;
    if (m_cancelled) {
      StopWorkers();
      m_container.reset();
      return -1;
    }
    {
      std::unique_lock lock(m_mutex);
      for (;;) {
        WriteReadyJobs(lock);
        if (m_jobs.empty()) break;
        m_writerWake.wait(lock);
      }
    }
    StopWorkers();
    m_lastFolder.reset();
    const bool closed = m_container->Close();
    m_container.reset();
    return closed && !m_entryFailed ? 0 : -1;
  }

  void SetProgressCallback(std::function<void(const ZipProgress&)> callback) override {
    std::lock_guard lock(m_progressMutex);
    m_callback = std::move(callback);
  }

  ZipProgress Progress() const override {
    std::lock_guard lock(m_progressMutex);
    return m_progress;
  }

  void Cancel() override { m_cancelled = true; }

  std::vector<ZipLeftOut> LeftOut() const override {
    std::lock_guard lock(m_progressMutex);
    return m_leftOut;
  }

  std::u16string FailureReason() const override {
    std::lock_guard lock(m_progressMutex);
    return m_failureReason;
  }

 private:
  static ZipWriterOptions Normalized(ZipWriterOptions options) {
    if (options.threads == 0) options.threads = std::max(1u, std::thread::hardware_concurrency());
    options.pieceSize = std::clamp<std::size_t>(options.pieceSize, 4096, 64u << 20);
    options.wholeFileLimit = std::max<std::uint64_t>(options.wholeFileLimit, options.pieceSize);
    return options;
  }

  // Caller thread. Files come folder by folder, so the folder of the last one is kept open and
  // files are found from it by name.
  SourceLocation Locate(std::string nativePath) {
    const std::size_t slash = nativePath.rfind('/');
    if (slash == std::string::npos || slash == 0 || slash + 1 == nativePath.size()) {
      return {nullptr, std::move(nativePath)};
    }
    std::string_view folder(nativePath.data(), slash);
    if (folder != m_lastFolderPath) {
      m_lastFolderPath = folder;
      m_lastFolder = SourceFolder::Open(m_lastFolderPath);
    }
    if (!m_lastFolder) return {nullptr, std::move(nativePath)};
    return {m_lastFolder, nativePath.substr(slash + 1)};
  }

  // Caller thread. Waits while the budget or the queue is full, writing what is ready meanwhile.
  void Enqueue(std::unique_ptr<Job> job) {
    std::unique_lock lock(m_mutex);
    for (;;) {
      WriteReadyJobs(lock);
      const bool fits = m_inFlight + job->cost <= m_options.memoryBudget;
      if (m_jobs.empty() || (fits && m_jobs.size() < kMaxQueuedJobs)) break;
      m_writerWake.wait(lock);
    }
    m_inFlight += job->cost;
    m_jobs.push_back(std::move(job));
    m_workerWake.notify_one();
  }

  // Caller thread, with m_mutex held on entry and exit. Writes finished jobs at the head.
  void WriteReadyJobs(std::unique_lock<std::mutex>& lock) {
    while (!m_jobs.empty() && m_jobs.front()->done) {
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

  void Write(Job& job) {
    Entry& entry = *job.entry;
    if (job.resourceError) m_entryFailed = true;
    if (entry.ended) return;  // an earlier piece failed
    if (!entry.begun) {
      if (job.readError) {
        // Nothing of the entry is written yet, so it is left out like an unreadable file.
        entry.ended = true;
        Report(0, true, entry.entryName);
        return;
      }
      entry.header.method =
          job.stored || entry.storeByType ? ZipMethod::kStored : ZipMethod::kDeflated;
      m_container->BeginEntry(entry.header);
      entry.begun = true;
    }
    if (!job.readError) {
      m_container->Write(job.data, job.dataSize);
      entry.crc = job.first ? job.crc : Crc32Combine(entry.crc, job.crc, job.sourceSize);
      entry.written += job.sourceSize;
    }
    const bool broken = job.readError || job.incomplete;
    if (job.last || broken) {
      if (broken) {
        m_entryFailed = true;
        if (!job.last && entry.header.method == ZipMethod::kDeflated) {
          // Closes the deflate stream that the piece left open: an empty final fixed block.
          static const std::uint8_t kFinalBlock[] = {0x03, 0x00};
          m_container->Write(kFinalBlock, sizeof kFinalBlock);
        }
      }
      m_container->EndEntry(entry.crc, entry.written);
      entry.ended = true;
      Report(entry.written, false, {});
    }
  }

  void WorkerLoop() {
    EntryEncoder encoder;
    std::unique_lock lock(m_mutex);
    for (;;) {
      m_workerWake.wait(lock, [this] { return m_stopping || m_assigned < m_jobs.size(); });
      if (m_stopping) return;  // abandoned or drained: queued jobs are not needed any more
      Job* job = m_jobs[m_assigned++].get();
      lock.unlock();
      if (job->whole) {
        EncodeWhole(*job, encoder);
      } else {
        EncodePiece(*job, encoder);
      }
      lock.lock();
      job->done = true;
      if (job == m_jobs.front().get()) m_writerWake.notify_one();
    }
  }

  // Worker thread: the whole file in memory, deflated unless that does not make it smaller.
  void EncodeWhole(Job& job, EntryEncoder& encoder) {
    Entry& entry = *job.entry;
    std::unique_ptr<SourceFile> source = SourceFile::OpenListed(entry.sourceLocation, job.length);
    if (!source) {
      job.readError = true;
      return;
    }
    // One byte more than listed shows whether the file grew since; it is then taken as it is
    // now, as long as it may still be read whole.
    long long count = -1;
    for (int attempt = 0; attempt < 2; ++attempt) {
      m_pool.Release(std::exchange(job.input, {}));
      job.input = m_pool.Acquire(job.length + 1);
      if (!job.input.data) {
        job.readError = job.resourceError = true;
        return;
      }
      count = source->ReadAt(0, job.input.data, job.length + 1);
      std::uint64_t size = 0;
      if (count <= static_cast<long long>(job.length) || !source->CurrentSize(&size) ||
          size > m_options.wholeFileLimit) {
        break;
      }
      job.length = static_cast<std::size_t>(size);
    }
    if (count < 0) {
      job.readError = true;
      return;
    }
    job.incomplete = count > static_cast<long long>(job.length);
    job.sourceSize = std::min(static_cast<std::size_t>(count), job.length);
    job.crc = Crc32(0, job.input.data, job.sourceSize);
    if (!entry.storeByType && job.sourceSize > 1) {
      job.output = m_pool.Acquire(job.sourceSize - 1);
      const std::size_t size = job.output.data
                                   ? encoder.DeflateWhole(job.input.data, job.sourceSize,
                                                          job.output.data, job.sourceSize - 1)
                                   : 0;
      if (size > 0) {
        m_pool.Release(std::exchange(job.input, {}));
        job.data = job.output.data;
        job.dataSize = size;
        return;
      }
      m_pool.Release(std::exchange(job.output, {}));
    }
    job.stored = true;
    job.data = job.input.data;
    job.dataSize = job.sourceSize;
  }

  // Worker thread: one piece of a large file, deflated with the window that precedes it so that
  // the pieces form one stream.
  void EncodePiece(Job& job, EntryEncoder& encoder) {
    Entry& entry = *job.entry;
    const std::size_t window =
        entry.storeByType
            ? 0
            : static_cast<std::size_t>(std::min<std::uint64_t>(job.offset, kDeflateWindow));
    std::call_once(entry.opened,
                   [&entry] { entry.source = SourceFile::Open(entry.sourceLocation); });
    job.input = m_pool.Acquire(window + job.length);
    if (!job.input.data) {
      job.readError = job.resourceError = true;
      return;
    }
    const long long count = entry.source ? entry.source->ReadAt(job.offset - window, job.input.data,
                                                                window + job.length)
                                         : -1;
    if (count < static_cast<long long>(window)) {
      job.readError = true;
      return;
    }
    const std::uint8_t* piece = job.input.data + window;
    job.sourceSize = static_cast<std::size_t>(count) - window;
    job.incomplete = job.sourceSize < job.length;
    job.crc = Crc32(0, piece, job.sourceSize);
    if (entry.storeByType) {
      job.data = piece;
      job.dataSize = job.sourceSize;
      return;
    }
    const std::size_t bound = EntryEncoder::PieceBound(job.sourceSize);
    job.output = m_pool.Acquire(bound);
    const std::size_t size =
        job.output.data ? encoder.DeflatePiece(job.input.data, window, piece, job.sourceSize,
                                               job.last, job.output.data, bound)
                        : kFailed;
    if (size == kFailed) {
      job.readError = job.resourceError = true;
      return;
    }
    m_pool.Release(std::exchange(job.input, {}));
    job.data = job.output.data;
    job.dataSize = size;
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

  void Report(std::uint64_t bytes, bool skipped, std::u16string_view entryName) {
    std::function<void(const ZipProgress&)> callback;
    ZipProgress progress;
    {
      std::lock_guard lock(m_progressMutex);
      if (skipped) {
        ++m_progress.entriesSkipped;
        m_leftOut.push_back({std::u16string(entryName), {}});
      } else {
        ++m_progress.entriesWritten;
        m_progress.bytesRead += bytes;
      }
      progress = m_progress;
      callback = m_callback;
    }
    if (callback) callback(progress);
  }

  const ZipWriterOptions m_options;
  std::unique_ptr<ZipContainer> m_container;   // caller thread only
  std::string m_lastFolderPath;                // caller thread only
  std::shared_ptr<SourceFolder> m_lastFolder;  // caller thread only
  bool m_entryFailed = false;  // an entry could not be written whole; caller thread only
  BufferPool m_pool;

  std::mutex m_mutex;  // guards the queue below
  std::condition_variable m_workerWake;
  std::condition_variable m_writerWake;
  std::deque<std::unique_ptr<Job>> m_jobs;  // in archive order; the head is written next
  std::size_t m_assigned = 0;               // jobs at the head already taken by a worker
  std::size_t m_inFlight = 0;               // sum of the queued jobs' costs
  bool m_stopping = false;
  std::vector<std::thread> m_workers;

  mutable std::mutex m_progressMutex;
  ZipProgress m_progress;
  std::vector<ZipLeftOut> m_leftOut;
  std::u16string m_failureReason;
  std::atomic<bool> m_cancelled{false};
  std::function<void(const ZipProgress&)> m_callback;
};

}  // namespace

std::unique_ptr<ZipWriter> ZipWriter::Create(std::u16string_view path) {
  return Create(path, ZipWriterOptions());
}

std::unique_ptr<ZipWriter> ZipWriter::Create(std::u16string_view path,
                                             const ZipWriterOptions& options) {
  std::unique_ptr<ZipContainer> container = ZipContainer::Create(platform::NativePath(path));
  if (!container) return nullptr;
  return std::make_unique<ParallelZipWriter>(std::move(container), options);
}

}  // namespace packaging
