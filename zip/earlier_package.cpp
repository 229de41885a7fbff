/*
 * Finds data in an earlier ZIP package that a new archive can take over without compressing it
 * again. Open records the file's stamp and maps names to the directory entries that carry a
 * digest, and Find looks them up. CheckData joins the two halves ReadData and Proves, and its
 * result tells CopyData where to read and which CRC-32 to expect. After Open the members are only
 * read, while running hashes and bytes live in objects the caller passes in.
 */
#include "zip/earlier_package.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <utility>

#include "zip/crc_read.h"
#include "zip/package_reader.h"
#include "zip/settings_field.h"
#include "zip/zip_entry_encoder.h"

namespace zip {

namespace {

// The end record, a comment of the largest size, and the Zip64 end record with its locator.
constexpr std::uint64_t kTailBytes = 22 + 0xFFFF + 20 + 56;
// A directory larger than this (some half a million entries) is not worth the memory.
constexpr std::uint64_t kMaxDirectoryBytes = 64u << 20;
constexpr std::uint32_t kLocalSignature = 0x04034b50;
constexpr std::size_t kLocalHeaderSize = 30;

// Reads from the given offset to the file's end; a short read counts as failure. The offset must
// not exceed the file's size, or the unsigned subtraction wraps.
bool ReadTail(const platform::ReadableFile& file, std::uint64_t from, std::string* bytes) {
  bytes->resize(static_cast<std::size_t>(file.Size() - from));
  int error = 0;
  return file.ReadAt(from, bytes->data(), bytes->size(), &error) ==
         static_cast<long long>(bytes->size());
}

// Starts at the highest byte, so 50 4B 03 04 becomes 0x04034b50. At most four bytes fit the
// result.
std::uint32_t Little(const std::uint8_t* bytes, int size) {
  std::uint32_t value = 0;
  for (int i = size - 1; i >= 0; --i) value = value << 8 | bytes[i];
  return value;
}

}  // namespace

EarlierPackage EarlierPackage::Open(const platform::FileLocation& location,
                                    std::string_view marker) {
  EarlierPackage package;
  int error = 0;
  platform::ReadableFile file = platform::ReadableFile::Open(location, &error);
  // Entries are added only once the directory has been read without findings, so each early return
  // hands back a package that holds none.
  if (!file) return package;
  package.m_stamped = file.Stamp(&package.m_stamp) && package.m_stamp.size == file.Size();
  const std::uint64_t size = file.Size();
  std::string tail;
  // The minimum keeps the offset at 0 for a file shorter than the tail; one of 1,000,000 bytes is
  // read from 934,367.
  if (!ReadTail(file, size - std::min(size, kTailBytes), &tail)) return package;
  PackageReading reading = ReadPackageDirectory(tail, size);
  // A directory that begins before the tail needs a second read, from its own start to the end of
  // the file: at 900,000 of 1,000,000 bytes, that is 100,000 bytes.
  if (reading.entries.empty() && reading.directoryOffset < size - tail.size() &&
      size - reading.directoryOffset <= kMaxDirectoryBytes) {
    if (!ReadTail(file, reading.directoryOffset, &tail)) return package;
    reading = ReadPackageDirectory(tail, size);
  }
  if (!reading.findings.empty()) return package;
  for (PackageEntry& entry : reading.entries) {
    const std::optional<platform::Sha256Digest> digest = FindDigest(entry.centralExtra, marker);
    // An unsuitable entry is passed over alone; the others stay usable.
    if (!digest || (entry.method != 0 && entry.method != 8)) continue;
    const EarlierEntry earlier{entry.method, entry.dosTime,     entry.crc, entry.compressedSize,
                               entry.size,   entry.localOffset, *digest};
    // A name given twice leaves it open which entry a reader takes: neither is.
    if (!package.m_entries.emplace(std::move(entry.name), earlier).second) return EarlierPackage();
  }
  package.m_file = std::move(file);
  package.m_localExtraSize = marker.size();
  return package;
}

// A stamp that could not be taken, at opening or now, counts as a change.
bool EarlierPackage::Unchanged() const {
  platform::FileStamp now;
  return m_stamped && m_file.Stamp(&now) && now == m_stamp;
}

// The pointer leads into the package's own map, so it must not outlive the package.
const EarlierEntry* EarlierPackage::Find(std::string_view name) const {
  const auto found = m_entries.find(std::string(name));
  return found == m_entries.end() ? nullptr : &found->second;
}

std::optional<CheckedData> EarlierPackage::CheckData(const EarlierEntry& entry,
                                                     std::string_view name, std::uint8_t* scratch,
                                                     platform::Sha256& content) const {
  // Stored data is the content: both must give the digest.
  const std::optional<platform::Sha256Digest> contentDigest = content.Finish();
  if (!contentDigest || (entry.method == 0 && *contentDigest != entry.digest)) return std::nullopt;
  platform::Sha256Digest dataDigest{};
  const std::optional<CheckedData> data = ReadData(entry, name, scratch, content, &dataDigest);
  // Reading may have stopped partway with bytes already hashed; the reset clears them before the
  // caller uses the hash again.
  if (!data || !Proves(entry, *contentDigest, dataDigest)) return content.Reset(), std::nullopt;
  return data;
}

// Stored data is the content: both must give the digest. Deflated data gives it with the content,
// so that neither can be swapped for other bytes under the other.
bool EarlierPackage::Proves(const EarlierEntry& entry, const platform::Sha256Digest& content,
                            const platform::Sha256Digest& data) {
  // An empty result of DeflatedDigest equals no digest, so a failed computation proves nothing.
  return entry.method == 0 ? content == entry.digest && data == entry.digest
                           : DeflatedDigest(content, data) == entry.digest;
}

std::optional<CheckedData> EarlierPackage::ReadData(const EarlierEntry& entry,
                                                    std::string_view name, std::uint8_t* scratch,
                                                    platform::Sha256& data,
                                                    platform::Sha256Digest* digest) const {
  data.Reset();
  const auto hashed = [&](std::uint64_t offset, std::uint32_t crc) -> std::optional<CheckedData> {
    const std::optional<platform::Sha256Digest> finished = data.Finish();
    if (!finished) return std::nullopt;
    *digest = *finished;
    return CheckedData{offset, crc};
  };
  // The local header with the name it should hold and, when the data fits and the local extra
  // fields are as long as this writer makes them, the data: one read.
  const std::size_t headerSize = kLocalHeaderSize + name.size();
  if (headerSize > kCrcPiece) return std::nullopt;
  const std::uint64_t withData = headerSize + m_localExtraSize + entry.compressedSize;
  // With a 10-byte name, a 20-byte marker and 1,000 bytes of data, 1,060 bytes are read at once; a
  // total above kCrcPiece reads just the 40 of header and name.
  const std::size_t want = withData <= kCrcPiece ? static_cast<std::size_t>(withData) : headerSize;
  int error = 0;
  const long long count = m_file.ReadAt(entry.localOffset, scratch, want, &error);
  // The count is tested first, because after a short read scratch would still hold older bytes
  // where the header fields are looked up.
  if (count < static_cast<long long>(headerSize) || Little(scratch, 4) != kLocalSignature ||
      Little(scratch + 26, 2) != name.size() ||
      !std::equal(name.begin(), name.end(), scratch + kLocalHeaderSize,
                  [](char stored, std::uint8_t read) {
                    // Where char is signed, a byte such as 0xE5 would be negative and never match
                    // without the cast.
                    return static_cast<std::uint8_t>(stored) == read;
                  })) {
    return std::nullopt;
  }
  const std::uint32_t extraSize = Little(scratch + 28, 2);
  const std::uint64_t dataOffset = entry.localOffset + headerSize + extraSize;
  const auto size = static_cast<std::size_t>(entry.compressedSize);
  if (count == static_cast<long long>(withData) && extraSize == m_localExtraSize) {
    // The data moves to scratch's start, where CrcAt also leaves a single piece. Source and target
    // may overlap, hence memmove.
    std::memmove(scratch, scratch + headerSize + extraSize, size);
    data.Update(scratch, size);
    return hashed(dataOffset, Crc32(0, scratch, size));
  }
  std::uint32_t crc = 0;
  // Nothing has been hashed yet on this path, so reading the data from its beginning counts no
  // byte twice. It overwrites the header in scratch, whose fields were taken above.
  if (CrcAt(m_file, dataOffset, size, scratch, &crc, &error, {}, &data) !=
      static_cast<long long>(size)) {
    return std::nullopt;
  }
  return hashed(dataOffset, crc);
}

bool EarlierPackage::CopyData(const EarlierEntry& entry, const CheckedData& data,
                              std::uint8_t* scratch, const PieceSink& sink) const {
  const auto size = static_cast<std::size_t>(entry.compressedSize);
  std::uint32_t crc = 0;
  int error = 0;
  // Empty data passes with a CRC-32 of 0 and without a call to sink.
  return CrcAt(m_file, data.offset, size, scratch, &crc, &error, sink) ==
             static_cast<long long>(size) &&
         crc == data.crc;
}

}  // namespace zip
