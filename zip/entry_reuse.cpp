#include "zip/entry_reuse.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "zip/crc_read.h"
#include "zip/settings_field.h"
#include "zip/shared_task.h"
#include "zip/zip_entry_encoder.h"

namespace zip {

namespace {

// Raise with any change to how the writer lays out an entry's data (pieces, the whole-file rule).
constexpr int kWriterFormatVersion = 5;

// Everything that decides an entry's data.
std::string WriterMarker(std::uint64_t wholeFileLimit, std::size_t pieceSize) {
  return SettingsMarker("writer format " + std::to_string(kWriterFormatVersion) + ", " +
                        EncoderSettings() + ", whole up to " + std::to_string(wholeFileLimit) +
                        ", pieces of " + std::to_string(pieceSize));
}

}  // namespace

EntryReuse::EntryReuse(std::uint64_t wholeFileLimit, std::size_t pieceSize,
                       const platform::FileLocation* earlier, const platform::FileStamp* written)
    : m_marker(WriterMarker(wholeFileLimit, pieceSize)) {
  if (earlier) m_earlier = EarlierPackage::Open(*earlier, m_marker);
  m_unchecked = written && m_earlier.MayCopyUnchecked(*written);
}

const EarlierEntry* EntryReuse::Find(const Entry& entry, std::uint64_t size) const {
  if (m_earlier.IsEmpty() || size == 0 || size > kReuseLimit) return nullptr;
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

// A CRC-32 anyone can match with other bytes; a SHA-256 digest no one can. With the same settings,
// data that gives the digest with the source is what encoding the source would give. Both are
// only checked here, through scratch, not kept: the writer copies the data when its turn comes.
bool EntryReuse::Take(Job& job, platform::ReadableFile& source, platform::Sha256& hash,
                      std::vector<std::uint8_t>& scratch, BufferPool& pool,
                      const std::function<void(std::function<void()>)>& post) const {
  if (post && job.length >= kSharedCheck) return TakeShared(job, source, hash, pool, post);
  const EarlierEntry& earlier = *job.earlier;
  if (scratch.empty()) scratch.resize(kCrcPiece);
  std::uint32_t crc = 0;
  int error = 0;
  hash.Reset();
  // One byte more than listed shows a file that grew.
  // An observer sees the content here, as it is checked: a taken entry is not read again.
  EntryObserver* observer = job.entry->observer.get();
  if (observer) observer->Restart();
  const long long count =
      observer ? CrcAt(
                     source, 0, job.length + 1, scratch.data(), &crc, &error,
                     [observer](const std::uint8_t* piece, std::size_t size) {
                       observer->Data(piece, size);
                       return true;
                     },
                     &hash)
               : CrcFromStart(source, job.length + 1, scratch.data(), &crc, &error, &hash);
  if (count != static_cast<long long>(earlier.size) || crc != earlier.crc) {
    return false;
  }
  const std::optional<CheckedData> data =
      m_earlier.CheckData(earlier, job.entry->header.name, scratch.data(), hash);
  if (!data) return false;
  KeepSmallData(job, scratch.data(), pool);
  Taken(job, *data, crc);
  return true;
}

// Data of one piece is in scratch after its check: kept, it spares the writer a read of its own,
// the cost that counts when the files are many and small.
void EntryReuse::KeepSmallData(Job& job, const std::uint8_t* scratch, BufferPool& pool) {
  const auto size = static_cast<std::size_t>(job.earlier->compressedSize);
  if (size > kCrcPiece) return;
  job.output = pool.Acquire(size);
  if (!job.output.data) return;
  std::copy_n(scratch, size, job.output.data);
  job.data = job.output.data;
}

void EntryReuse::Taken(Job& job, const CheckedData& data, std::uint32_t crc) const {
  const EarlierEntry& earlier = *job.earlier;
  job.earlierData = data;
  job.dataSize = static_cast<std::size_t>(earlier.compressedSize);
  job.sourceSize = static_cast<std::size_t>(earlier.size);
  job.crc = crc;
  job.digest = earlier.digest;
  job.stored = earlier.method == 0;
  job.reused = true;
  if (EntryObserver* observer = job.entry->observer.get()) observer->End();
}

// One file's check would otherwise be one worker's alone, and the longest task of a repack: the
// content is read and hashed here, while its observer and the earlier data's hash run on other
// workers. The observer follows the reading through a ring of pieces; should no worker have
// taken it when the ring is full, this one observes the rest itself, as an unshared check would.
bool EntryReuse::TakeShared(Job& job, platform::ReadableFile& source, platform::Sha256& hash,
                            BufferPool& pool,
                            const std::function<void(std::function<void()>)>& post) const {
  constexpr std::size_t kRing = 8 * kCrcPiece;
  const EarlierEntry& earlier = *job.earlier;
  job.input = pool.Acquire(kRing);
  if (!job.input.data) return false;  // encoded afresh, which says why
  std::uint8_t* const ring = job.input.data;

  std::vector<std::uint8_t> dataScratch(kCrcPiece);
  platform::Sha256 dataHash;
  platform::Sha256Digest dataDigest{};
  std::optional<CheckedData> data;
  auto dataTask = std::make_shared<SharedTask>([&] {
    data = m_earlier.ReadData(earlier, job.entry->header.name, dataScratch.data(), dataHash,
                              &dataDigest);
  });
  post([dataTask] { dataTask->Run(); });

  // Bytes of the content read and observed so far; the ring holds those between.
  platform::Mutex ringMutex;
  platform::ConditionVariable ringChanged;
  std::size_t read = 0;
  std::size_t observed = 0;
  bool readOver = false;
  bool abandoned = false;
  EntryObserver* observer = job.entry->observer.get();
  std::shared_ptr<SharedTask> observeTask;
  bool observeHere = false;  // this worker observes, as it reads
  if (observer) {
    observer->Restart();
    observeTask = std::make_shared<SharedTask>([&] {
      std::unique_lock lock(ringMutex);
      for (;;) {
        ringChanged.wait(lock, [&] { return abandoned || readOver || read > observed; });
        if (abandoned || (readOver && observed == read)) return;
        const std::size_t at = observed % kRing;
        const std::size_t size = std::min(read - observed, kRing - at);
        lock.unlock();
        observer->Data(ring + at, size);
        lock.lock();
        observed += size;
        ringChanged.notify_all();
      }
    });
    post([observeTask] { observeTask->Run(); });
  }

  // One byte more than listed shows a file that grew.
  hash.Reset();
  std::uint32_t crc = 0;
  bool failed = false;
  while (read < job.length + 1) {
    const std::size_t want = std::min(kCrcPiece, job.length + 1 - read);
    std::uint8_t* const piece = ring + read % kRing;
    if (observer && !observeHere) {
      std::unique_lock lock(ringMutex);
      if (read + want > observed + kRing) {
        lock.unlock();
        observeHere = observeTask->Claim();
        lock.lock();
        if (observeHere) {
          // What the ring holds first, then each piece as it is read.
          for (; observed < read; observed += kCrcPiece)
            observer->Data(ring + observed % kRing, std::min(kCrcPiece, read - observed));
          observed = read;
        } else {
          ringChanged.wait(lock, [&] { return read + want <= observed + kRing; });
        }
      }
    }
    int error = 0;
    const long long count = source.ReadAt(read, piece, want, &error);
    if (count < 0) {
      failed = true;
      break;
    }
    const auto size = static_cast<std::size_t>(count);
    crc = Crc32(crc, piece, size);
    hash.Update(piece, size);
    if (observeHere) {
      observer->Data(piece, size);
      read += size;
      observed = read;
    } else {
      {
        std::lock_guard lock(ringMutex);
        read += size;
      }
      ringChanged.notify_all();
    }
    if (size < want) break;
  }
  const bool same = !failed && read == earlier.size && crc == earlier.crc;
  {
    std::lock_guard lock(ringMutex);
    readOver = true;
    abandoned = !same;
  }
  ringChanged.notify_all();
  if (observeHere) {
    observeTask->Finish();
  } else if (observeTask) {
    observeTask->Join();
  }
  dataTask->Join();
  const std::optional<platform::Sha256Digest> contentDigest = hash.Finish();
  pool.Release(std::exchange(job.input, {}));
  if (!same || !data || !contentDigest ||
      !EarlierPackage::Proves(earlier, *contentDigest, dataDigest)) {
    return false;
  }
  KeepSmallData(job, dataScratch.data(), pool);
  Taken(job, *data, crc);
  return true;
}

bool EntryReuse::CopyUnchecked(std::uint64_t from, std::size_t size, ZipContainer& container,
                               std::uint64_t at, int* error, bool* readFailed) const {
  const long long count = container.CopyIn(at, m_earlier.File(), from, size, error, readFailed);
  if (count >= 0 && count < static_cast<long long>(size)) *readFailed = true;
  return count == static_cast<long long>(size);
}

bool EntryReuse::Copy(const Job& job, ZipContainer& container) {
  if (m_copyScratch.empty()) m_copyScratch.resize(kCrcPiece);
  return m_earlier.CopyData(*job.earlier, job.earlierData, m_copyScratch.data(),
                            [&container](const std::uint8_t* data, std::size_t size) {
                              return container.Write(data, size);
                            });
}

}  // namespace zip
