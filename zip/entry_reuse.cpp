#include "zip/entry_reuse.h"

#include <algorithm>
#include <optional>

#include "zip/crc_read.h"
#include "zip/settings_field.h"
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
                       const platform::FileLocation* earlier,
                       const platform::FileStamp* written)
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
                      std::vector<std::uint8_t>& scratch, BufferPool& pool) const {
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
  job.earlierData = *data;
  job.dataSize = static_cast<std::size_t>(earlier.compressedSize);
  // Data of one piece is in scratch now: kept, it spares the writer a read of its own, the
  // cost that counts when the files are many and small.
  if (job.dataSize <= kCrcPiece) {
    job.output = pool.Acquire(job.dataSize);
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
  if (observer) observer->End();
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
