#include "zip/encoding_job.h"

#include <algorithm>
#include <limits>
#include <mutex>
#include <utility>

#include "platform/process.h"
#include "zip/crc_read.h"
#include "zip/entry_reuse.h"
#include "zip/settings_field.h"

namespace zip {

namespace {

constexpr std::size_t kFailed = std::numeric_limits<std::size_t>::max();

// The identity is checked on the open file, so no rename or link after the check can slip another
// file in.
bool IsListedFile(const Entry& entry, const platform::ReadableFile& source) {
  if (!entry.listed.Known()) return true;
  platform::FileId opened;
  return source.Identify(&opened) && opened == entry.listed;
}

}  // namespace

std::size_t Job::HeldCost() const {
  if (!reused) return cost;
  const std::size_t held = output.data ? output.capacity : 0;
  return std::min(cost, held);
}

void SetError(Job& job, int error) {
  job.outcome = platform::IsMissingFileError(error) ? Outcome::kLeftOut : Outcome::kFailed;
  job.error = error;
}

void ReleaseBuffers(Job& job, BufferPool& pool) {
  pool.Release(std::exchange(job.input, {}));
  pool.Release(std::exchange(job.output, {}));
}

std::size_t PiecesBound(std::size_t size, std::size_t pieceSize) {
  const std::size_t pieces = (size + pieceSize - 1) / pieceSize;
  return pieces * EntryEncoder::PieceBound(pieceSize);
}

void JobEncoder::Run(Job& job) {
  if (job.whole) {
    EncodeWhole(job);
  } else {
    EncodePiece(job);
  }
}

// The whole file in memory, deflated unless that does not make it smaller, and its digest, hashed
// as it is read.
void JobEncoder::EncodeWhole(Job& job) {
  Entry& entry = *job.entry;
  BufferPool& pool = *m_context.pool;
  if (Stopped()) {
    job.outcome = Outcome::kSkipped;
    return;
  }
  if (!job.preloaded) {
    int error = 0;
    platform::ReadableFile source =
        platform::ReadableFile::OpenListed(entry.sourceLocation, job.length, &error);
    if (!source) return SetError(job, error);
    if (!IsListedFile(entry, source)) return SetError(job, platform::kReplacedSinceListed);
    if (job.earlier && m_context.reuse->Take(job, source, m_hash, m_scratch, pool, m_context.post))
      return;
    // One byte more than listed shows whether the file grew since; it is then taken as it is
    // now, as long as it may still be read whole.
    long long count = -1;
    for (int attempt = 0; attempt < 2; ++attempt) {
      pool.Release(std::exchange(job.input, {}));
      job.input = pool.Acquire(job.length + 1);
      if (!job.input.data) return SetError(job, platform::kErrorOutOfMemory);
      m_hash.Reset();
      count =
          ReadFromStartWithCrc(source, job.input.data, job.length + 1, &job.crc, &error, &m_hash);
      std::uint64_t size = 0;
      if (count <= static_cast<long long>(job.length) || !source.CurrentSize(&size) ||
          size > (job.inPieces ? kReuseLimit : m_context.wholeFileLimit)) {
        break;
      }
      job.length = static_cast<std::size_t>(size);
    }
    if (count < 0) return SetError(job, error);
    job.changed = count > static_cast<long long>(job.length);
    if (job.changed) return;  // the archive fails
    job.sourceSize = static_cast<std::size_t>(count);
    if (entry.observer) {
      entry.observer->Restart();
      entry.observer->Data(job.input.data, job.sourceSize);
      entry.observer->End();
    }
  } else {
    job.crc = Crc32(0, job.input.data, job.sourceSize);
    m_hash.Reset();
    m_hash.Update(job.input.data, job.sourceSize);
  }
  const std::optional<platform::Sha256Digest> content = m_hash.Finish();
  if (!content) return SetError(job, platform::kErrorOutOfMemory);
  if (job.inPieces) return EncodeInPieces(job, *content);
  const auto storeBySample = [&] {
    return job.sourceSize >= EntryEncoder::kSampledSize &&
           m_encoder.LooksIncompressible(job.input.data, job.sourceSize);
  };
  if (!entry.storeByType && job.sourceSize > 1 && !storeBySample()) {
    job.output = pool.Acquire(job.sourceSize - 1);
    const std::size_t size = job.output.data
                                 ? m_encoder.DeflateWhole(job.input.data, job.sourceSize,
                                                          job.output.data, job.sourceSize - 1)
                                 : 0;
    if (size > 0) {
      pool.Release(std::exchange(job.input, {}));
      job.data = job.output.data;
      job.dataSize = size;
      m_hash.Update(job.data, job.dataSize);
      const std::optional<platform::Sha256Digest> data = m_hash.Finish();
      const std::optional<platform::Sha256Digest> digest =
          data ? DeflatedDigest(*content, *data) : std::nullopt;
      if (!digest) return SetError(job, platform::kErrorOutOfMemory);
      job.digest = *digest;
      return;
    }
    pool.Release(std::exchange(job.output, {}));
  }
  job.stored = true;
  job.data = job.input.data;
  job.dataSize = job.sourceSize;
  job.digest = *content;
}

// A file above the whole-file limit, in memory, encoded as its pieces would be (the same sample,
// dictionaries and flushes), for a file whose earlier entry was not taken.
void JobEncoder::EncodeInPieces(Job& job, const platform::Sha256Digest& content) {
  BufferPool& pool = *m_context.pool;
  const std::size_t pieceSize = m_context.pieceSize;
  const std::uint8_t* input = job.input.data;
  const std::size_t size = job.sourceSize;
  const std::size_t first = std::min(size, pieceSize);
  if (job.entry->storeByType || m_encoder.LooksIncompressible(input, first)) {
    job.stored = true;
    job.data = input;
    job.dataSize = size;
    job.digest = content;
    return;
  }
  const std::size_t capacity = PiecesBound(size, pieceSize);
  job.output = pool.Acquire(capacity);
  if (!job.output.data) return SetError(job, platform::kErrorOutOfMemory);
  std::size_t written = 0;
  for (std::size_t offset = 0; offset < size; offset += pieceSize) {
    if (Stopped()) {
      job.outcome = Outcome::kSkipped;
      return;
    }
    const std::size_t length = std::min(pieceSize, size - offset);
    const std::size_t window = std::min(kDeflateWindow, offset);
    const std::size_t encoded = m_encoder.DeflatePiece(
        input + offset - window, window, input + offset, length, offset + length == size,
        job.output.data + written, capacity - written);
    if (encoded == kFailed) return SetError(job, platform::kErrorOutOfMemory);
    written += encoded;
  }
  pool.Release(std::exchange(job.input, {}));
  job.data = job.output.data;
  job.dataSize = written;
  m_hash.Update(job.data, job.dataSize);
  const std::optional<platform::Sha256Digest> data = m_hash.Finish();
  const std::optional<platform::Sha256Digest> digest =
      data ? DeflatedDigest(content, *data) : std::nullopt;
  if (!digest) return SetError(job, platform::kErrorOutOfMemory);
  job.digest = *digest;
}

// One piece of a large file, deflated with the window that precedes it so that the pieces form
// one stream.
void JobEncoder::EncodePiece(Job& job) {
  Entry& entry = *job.entry;
  BufferPool& pool = *m_context.pool;
  job.input = pool.Acquire(kDeflateWindow + job.length);
  std::size_t window = 0;
  {
    // Pieces are taken in order, so the one whose turn it is has a worker already.
    std::unique_lock lock(entry.readMutex);
    entry.readTurn.wait(lock, [&] { return entry.nextRead == job.offset || entry.readStopped; });
    const bool read = ReadPiece(job, &window);
    if (!read) entry.readStopped = true;
    // Judged before the later pieces are read, so that they all take the same way.
    if (read && job.first && !entry.storeByType) {
      entry.storeBySample = m_encoder.LooksIncompressible(job.input.data + window, job.sourceSize);
    }
    entry.readTurn.notify_all();
    if (!read) return;
  }
  const std::uint8_t* piece = job.input.data + window;
  // In the order read, after the piece's own work, so that a worker deflates rather than waits
  // for the turn. Every piece read calls it once, so the turn always comes.
  const auto observe = [&] {
    if (!entry.observer) return;
    std::unique_lock lock(entry.readMutex);
    entry.observeTurn.wait(lock, [&] { return entry.nextObserved == job.offset; });
    lock.unlock();
    entry.observer->Data(piece, job.sourceSize);
    if (job.last) entry.observer->End();
    lock.lock();
    entry.nextObserved += job.length;
    entry.observeTurn.notify_all();
  };
  job.crc = Crc32(0, piece, job.sourceSize);
  if (entry.storeByType || entry.storeBySample) {
    job.stored = true;
    job.data = piece;
    job.dataSize = job.sourceSize;
    return observe();
  }
  if (Stopped()) {
    job.outcome = Outcome::kSkipped;
    return observe();
  }
  const std::size_t bound = EntryEncoder::PieceBound(job.sourceSize);
  job.output = pool.Acquire(bound);
  const std::size_t size =
      job.output.data ? m_encoder.DeflatePiece(job.input.data, window, piece, job.sourceSize,
                                               job.last, job.output.data, bound)
                      : kFailed;
  observe();
  if (size == kFailed) return SetError(job, platform::kErrorOutOfMemory);
  pool.Release(std::exchange(job.input, {}));
  job.data = job.output.data;
  job.dataSize = size;
}

// Holding the entry's read turn. Puts the window and then the piece into the job's input. false
// when later pieces are not to be read.
bool JobEncoder::ReadPiece(Job& job, std::size_t* window) {
  Entry& entry = *job.entry;
  if (entry.readStopped || Stopped()) {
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

}  // namespace zip
