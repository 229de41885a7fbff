#include "zip/zip_writer.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "platform/file_io.h"
#include "platform/process.h"
#include "platform/sha256.h"
#include "platform/sync.h"
#include "zip/crc_read.h"
#include "zip/encoding_job.h"
#include "zip/entry_reuse.h"
#include "zip/settings_field.h"
#include "zip/write_scheduler.h"
#include "zip/zip_buffer_pool.h"
#include "zip/zip_container.h"
#include "zip/zip_entry_encoder.h"
#include "zip/zip_entry_name.h"

namespace zip {

namespace {

using platform::Status;

// Entries this large reserve Zip64 fields in their local header (deflate may grow data a little).
constexpr std::uint64_t kZip64Threshold = 0xF0000000u;

// Why a source could not be read, from the error numbers of platform/file_io.h.
Status SourceStatus(int error, std::u16string entryName = {}) {
  switch (error) {
    case platform::kNotRegularFile:
      return Status::Of(Status::Code::kNotRegularFile, std::move(entryName));
    case platform::kFolderNotFile:
      return Status::Of(Status::Code::kFolderNotFile, std::move(entryName));
    case platform::kReplacedSinceListed:
      return Status::Of(Status::Code::kReplacedSinceListed, std::move(entryName));
    default:
      return Status::System(error, std::move(entryName));
  }
}

ZipWriterOptions Normalized(ZipWriterOptions options, std::size_t openFileLimit) {
  if (options.threads == 0) options.threads = std::max(1u, std::thread::hardware_concurrency());
  // Each worker holds a source open; under a tight limit they would crowd out the rest.
  options.threads =
      static_cast<unsigned>(std::clamp<std::size_t>(openFileLimit / 4, 1, options.threads));
  options.pieceSize = std::clamp<std::size_t>(options.pieceSize, 4096, 64u << 20);
  options.wholeFileLimit = std::max<std::uint64_t>(options.wholeFileLimit, options.pieceSize);
  return options;
}

// Splits entries into jobs, hands them to the scheduler, and writes each done job into the
// container on the caller's thread.
class ParallelZipWriter final : public ZipWriter {
 public:
  ParallelZipWriter(std::unique_ptr<ZipContainer> container, std::u16string path,
                    const ZipWriterOptions& options)
      : m_options(Normalized(options, platform::OpenFileLimit())),
        m_path(std::move(path)),
        m_locator(platform::OpenFileLimit()),
        m_reuse(MakeReuse(*container)),
        m_container(std::move(container)),
        m_pool(m_options.memoryBudget + (m_options.memoryBudget >> 2)),
        m_scheduler(m_pool, m_options.memoryBudget, [this](Job& job) { Write(job); }) {
    const EncodingContext context{
        m_options.pieceSize,
        m_options.wholeFileLimit,
        &m_pool,
        &m_reuse,
        &m_scheduler.StoppedFlag(),
        [this](std::function<void()> task) { m_scheduler.Post(std::move(task)); }};
    m_scheduler.Start(m_options.threads, [this, context]() -> WriteScheduler::Work {
      auto encoder = std::make_shared<JobEncoder>(context);
      return [this, encoder](Job& job) {
        const auto start = m_options.taskTimer ? std::chrono::steady_clock::now()
                                               : std::chrono::steady_clock::time_point();
        encoder->Run(job);
        if (m_options.taskTimer) {
          m_options.taskTimer(
              std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        }
      };
    });
  }

  using ZipWriter::AddEntry;
  Status AddEntry(std::u16string_view entryName, std::u16string_view sourcePath,
                  const platform::FileId& listed) override {
    if (!m_container || m_scheduler.Stopped()) return Failure();
    // Only a look-up here: workers open the file, so that queued entries hold no descriptors.
    auto entry = std::make_shared<Entry>();
    entry->entryName = entryName;
    entry->listed = listed;
    if (m_options.observeEntry) entry->observer = m_options.observeEntry(entryName);
    entry->sourceLocation = m_locator.Locate(sourcePath);
    std::uint64_t size = 0;
    int error = 0;
    if (!platform::StatReadableFile(entry->sourceLocation, &size, &entry->header.modified,
                                    &error)) {
      if (platform::IsMissingFileError(error)) return LeaveOut(entry->entryName, error);
      Fail(SourceStatus(error, entry->entryName));
      return Failure();
    }
    Describe(*entry, size);

    const EarlierEntry* earlier = m_reuse.Find(*entry, size);
    if (size <= m_options.wholeFileLimit || earlier) {
      auto job = std::make_unique<Job>();
      job->entry = entry;
      job->whole = job->first = job->last = true;
      job->inPieces = size > m_options.wholeFileLimit;
      job->length = static_cast<std::size_t>(size);
      // The source and its encoded data. An earlier entry that is taken needs neither, and gives
      // the budget back when its check is done.
      job->cost = BufferPool::RoundedSize(job->length) +
                  BufferPool::RoundedSize(
                      job->inPieces ? PiecesBound(job->length, m_options.pieceSize) : job->length);
      job->earlier = earlier;
      m_scheduler.Enqueue(std::move(job));
    } else {
      for (std::uint64_t offset = 0; offset < size && !m_scheduler.Stopped();
           offset += m_options.pieceSize) {
        auto job = std::make_unique<Job>();
        job->entry = entry;
        job->offset = offset;
        job->length =
            static_cast<std::size_t>(std::min<std::uint64_t>(m_options.pieceSize, size - offset));
        job->first = offset == 0;
        job->last = offset + job->length == size;
        job->cost = BufferPool::RoundedSize(job->length + kDeflateWindow) +
                    BufferPool::RoundedSize(EntryEncoder::PieceBound(job->length));
        m_scheduler.Enqueue(std::move(job));
      }
    }
    return m_scheduler.Stopped() ? Failure() : Status();
  }

  Status AddEntryFromMemory(std::u16string_view entryName, std::string_view bytes,
                            std::time_t modified) override {
    if (!m_container || m_scheduler.Stopped()) return Failure();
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
      Fail(SourceStatus(platform::kErrorOutOfMemory, entry->entryName));
      return Failure();
    }
    std::copy(bytes.begin(), bytes.end(), job->input.data);
    m_scheduler.Enqueue(std::move(job));
    return m_scheduler.Stopped() ? Failure() : Status();
  }

  Status Close() override {
    if (!m_container) return Failure();
    m_scheduler.Finish();
    // The copies left unchecked hold when nothing wrote into the package meanwhile. A package
    // whose stamp changed may have been replaced under its name, or changed: what was copied is
    // checked then, as the archive holds it.
    if (!m_uncheckedCopies.empty() && !m_scheduler.Stopped() && !m_reuse.Unchanged() &&
        !CopiesIntact()) {
      Fail(Status::Of(Status::Code::kBadData, m_options.reuseFrom));
    }
    m_locator.Release();
    // Let go of the earlier package before the caller puts this archive in its place.
    m_reuse.Release();
    if (m_scheduler.Stopped()) {
      m_container->Abandon();
      m_container.reset();
      return Failure();
    }
    const bool closed = m_container->Close();
    if (!closed) FailWriting();
    m_container.reset();
    return closed ? Status() : Failure();
  }

  void SetProgressCallback(std::function<void(const ZipProgress&)> callback) override {
    std::lock_guard lock(m_progressMutex);
    m_callback = std::move(callback);
  }

  ZipProgress Progress() const override {
    std::lock_guard lock(m_progressMutex);
    return m_progress;
  }

  void Cancel() override { Fail(Status::Of(Status::Code::kCancelled)); }

  std::vector<ZipLeftOut> LeftOut() const override {
    std::lock_guard lock(m_progressMutex);
    return m_leftOut;
  }

 private:
  // Caller thread, in the constructor: the reuse of the earlier package, when there is one.
  EntryReuse MakeReuse(const ZipContainer& container) {
    std::optional<platform::FileLocation> earlier;
    if (!m_options.reuseFrom.empty()) earlier = m_locator.Locate(m_options.reuseFrom);
    platform::FileStamp written;
    const bool stamped = container.Stamp(&written);
    return EntryReuse(m_options.wholeFileLimit, m_options.pieceSize, earlier ? &*earlier : nullptr,
                      stamped ? &written : nullptr);
  }

  // Caller thread, once the copies have ended: whether each copied range of the archive has the
  // CRC-32 its data had when checked.
  bool CopiesIntact() {
    int error = 0;
    const platform::ReadableFile archive =
        platform::ReadableFile::Open(m_locator.Locate(m_path), &error);
    if (!archive) return false;
    std::vector<std::uint8_t> scratch(kCrcPiece);
    for (const UncheckedCopy& copy : m_uncheckedCopies) {
      std::uint32_t crc = 0;
      if (CrcAt(archive, copy.at, copy.size, scratch.data(), &crc, &error) !=
              static_cast<long long>(copy.size) ||
          crc != copy.crc) {
        return false;
      }
    }
    return true;
  }

  // A worker, from a task Write posted: the data of a taken entry, into the range left for it.
  void CopyTaken(std::uint64_t from, std::size_t size, std::uint64_t at) {
    int error = 0;
    bool readFailed = false;
    if (m_reuse.CopyUnchecked(from, size, *m_container, at, &error, &readFailed)) return;
    if (readFailed) return Fail(Status::Of(Status::Code::kBadData, m_options.reuseFrom));
    Fail(Status::System(error, m_path));
  }

  void Describe(Entry& entry, std::uint64_t size) const {
    if (m_options.latestTime) {
      entry.header.universalTime = true;
      entry.header.modified = std::min(entry.header.modified, *m_options.latestTime);
    }
    StoredEntryName name = MakeStoredEntryName(entry.entryName);
    entry.header.utf8Name = name.utf8;
    entry.header.zip64 = size >= kZip64Threshold;
    entry.header.extraFields = m_reuse.Marker();
    entry.storeByType = IsCompressedType(name.bytes);
    entry.header.name = std::move(name.bytes);
  }

  // Caller thread, from the scheduler: one done job into the archive.
  void Write(Job& job) {
    Entry& entry = *job.entry;
    if (entry.ended || job.outcome == Outcome::kSkipped) return;
    if (job.outcome == Outcome::kLeftOut && !entry.begun) {
      entry.ended = true;
      LeaveOut(entry.entryName, job.error);
      return;
    }
    if (job.outcome != Outcome::kEncoded) return Fail(SourceStatus(job.error, entry.entryName));
    if (job.changed) return Fail(Status::Of(Status::Code::kChangedWhileRead, entry.entryName));
    if (!entry.begun) {
      entry.header.method =
          job.stored || entry.storeByType ? ZipMethod::kStored : ZipMethod::kDeflated;
      // Pieces are hashed as they come; their digest replaces the placeholder at the end.
      entry.header.centralExtraFields =
          WithDigest(m_reuse.Marker(), job.whole ? job.digest : platform::Sha256Digest{});
      m_container->BeginEntry(entry.header);
      entry.begun = true;
    }
    if (job.reused && !job.data && m_reuse.CopiesUnchecked()) {
      // The writing thread only leaves the data's room: the workers copy it, in the kernel.
      const std::optional<std::uint64_t> at = m_container->Reserve(job.dataSize);
      if (!at) return FailWriting();
      m_uncheckedCopies.push_back({*at, job.dataSize, job.earlierData.crc});
      m_scheduler.Post([this, from = job.earlierData.offset, size = job.dataSize, at = *at] {
        CopyTaken(from, size, at);
      });
    } else if (job.reused && !job.data) {
      if (!m_reuse.Copy(job, *m_container)) {
        if (m_container->Failed()) return FailWriting();
        return Fail(Status::Of(Status::Code::kBadData, m_options.reuseFrom));
      }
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
        if (!digest) return Fail(SourceStatus(platform::kErrorOutOfMemory, entry.entryName));
        central = WithDigest(m_reuse.Marker(), *digest);
      }
      m_container->EndEntry(entry.crc, entry.written, central);
      entry.ended = true;
    }
    if (m_container->Failed()) return FailWriting();
    Report(job.sourceSize, job.last, job.reused);
  }

  // Any thread. The first failure given is the one kept.
  void Fail(Status status) {
    {
      std::lock_guard lock(m_progressMutex);
      if (m_failure.ok()) m_failure = std::move(status);
    }
    m_scheduler.Stop();
  }

  void FailWriting() { Fail(Status::System(m_container->Error(), m_path)); }

  // The failure kept; kRefused when the writer is closed without one.
  Status Failure() const {
    std::lock_guard lock(m_progressMutex);
    if (m_failure.ok() && !m_container) return Status::Of(Status::Code::kRefused);
    return m_failure;
  }

  Status LeaveOut(const std::u16string& entryName, int error) {
    Status status = SourceStatus(error);
    {
      std::lock_guard lock(m_progressMutex);
      m_leftOut.push_back({entryName, status});
      ++m_progress.entriesSkipped;
    }
    Notify();
    return status;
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
  const std::u16string m_path;      // the archive's, as given to Create
  platform::FileLocator m_locator;  // caller thread only
  EntryReuse m_reuse;
  std::unique_ptr<ZipContainer> m_container;  // caller thread, but for CopyIn by the workers
  struct UncheckedCopy {
    std::uint64_t at;
    std::size_t size;
    std::uint32_t crc;  // of the data as checked
  };
  std::vector<UncheckedCopy> m_uncheckedCopies;  // caller thread only
  BufferPool m_pool;

  mutable platform::Mutex m_progressMutex;
  ZipProgress m_progress;
  std::vector<ZipLeftOut> m_leftOut;
  Status m_failure;
  std::function<void(const ZipProgress&)> m_callback;

  // Last: its workers use the members above, and end before they go.
  WriteScheduler m_scheduler;
};

}  // namespace

std::unique_ptr<ZipWriter> ZipWriter::Create(std::u16string_view path) {
  return Create(path, ZipWriterOptions());
}

std::unique_ptr<ZipWriter> ZipWriter::Create(std::u16string_view path,
                                             const ZipWriterOptions& options) {
  std::unique_ptr<ZipContainer> container = ZipContainer::Create(path);
  if (!container) return nullptr;
  return std::make_unique<ParallelZipWriter>(std::move(container), std::u16string(path), options);
}

}  // namespace zip
