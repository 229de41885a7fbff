/*
 * Reads "MSFT" type libraries straight from a shared, unchanging byte buffer. OpenMsftLibrary
 * walks the header, the position list and the segment directory in file order, then keeps only the
 * description count, the table's offset and the GUID segment. GetTypeInfo turns an index into a
 * record offset, and GetTypeAttr decodes that record on demand. Damage inside a single record
 * therefore shows up when it is described, not when the library is opened.
 */
#include "tlbpeek/msft_library.h"

#include <array>
#include <utility>

namespace tlbpeek {

namespace {

constexpr std::uint32_t kMsftMagic = 0x5446534D;  // "MSFT"
constexpr std::size_t kHeaderSize = 0x54;
constexpr std::uint32_t kHelpDllFlag = 0x100;
constexpr std::size_t kSegmentCount = 15;
constexpr std::size_t kTypeInfoTableSegment = 0;
constexpr std::size_t kImportInfoSegment = 1;
constexpr std::size_t kGuidTableSegment = 5;
constexpr std::uint32_t kSegmentMarker = 0x0F;
// Each type description has a fixed-size base record in the table segment.
constexpr std::size_t kTypeInfoSize = 0x64;
constexpr std::size_t kTypeKindOffset = 0x00;
constexpr std::size_t kGuidPositionOffset = 0x2C;
// Only the low four bits of the field give the kind; the bits above are dropped before the range
// check.
constexpr std::uint32_t kTypeKindMask = 0x0F;

// The default value stands for an absent segment, which differs from a present one of length zero.
struct Segment {
  std::size_t offset = 0;
  std::size_t length = 0;
  bool present = false;
};

// Holds its own reference to the buffer, so a description stays usable after the library that made
// it is gone.
class MsftTypeInfo final : public ITypeInfo {
 public:
  MsftTypeInfo(LibraryBytes bytes, std::size_t record, Segment guids)
      : m_bytes(std::move(bytes)), m_record(record), m_guids(guids) {}

  HRESULT GetTypeAttr(TYPEATTR* attr) const override {
    ByteReader file(*m_bytes);
    ByteReader record;
    std::uint32_t kind = 0;
    std::int32_t guidPosition = 0;
    // The sub-reader confines the reads to this record's 0x64 bytes, and the seeks inside it count
    // from the record's start.
    if (!file.SubReader(m_record, kTypeInfoSize, &record) || !record.Seek(kTypeKindOffset) ||
        !record.ReadU32(&kind) || !record.Seek(kGuidPositionOffset) ||
        !record.ReadS32(&guidPosition)) {
      return kInvalidDataRead;
    }
    kind &= kTypeKindMask;
    if (kind >= TKIND_MAX) return kInvalidDataRead;
    // Filled locally and copied out at the end, so a failure leaves the caller's `attr` untouched.
    TYPEATTR result;
    result.typekind = static_cast<TYPEKIND>(kind);
    // A description without an identifier has position -1 and the null GUID.
    if (guidPosition != -1) {
      ByteReader table;
      // Negative positions other than -1 are refused before the cast would turn them into huge
      // offsets. The position counts from the start of the GUID segment, and all 16 bytes must lie
      // within that segment.
      if (guidPosition < 0 || !m_guids.present ||
          !file.SubReader(m_guids.offset, m_guids.length, &table) ||
          !table.Seek(static_cast<std::size_t>(guidPosition)) || !ReadGuid(table, &result.guid)) {
        return kInvalidDataRead;
      }
    }
    *attr = result;
    return kOk;
  }

 private:
  LibraryBytes m_bytes;
  std::size_t m_record;
  Segment m_guids;
};

class MsftLibrary final : public ITypeLib {
 public:
  MsftLibrary(LibraryBytes bytes, std::uint32_t count, std::size_t table, Segment guids)
      : m_bytes(std::move(bytes)), m_count(count), m_table(table), m_guids(guids) {}

  std::uint32_t GetTypeInfoCount() const override { return m_count; }

  HRESULT GetTypeInfo(std::uint32_t index, std::unique_ptr<ITypeInfo>* info) const override {
    // With this bound, index 2 gives the record at m_table + 200, inside the table measured by
    // OpenMsftLibrary.
    if (index >= m_count) return kElementNotFound;
    // The whole table was checked against the file when the library opened.
    *info = std::make_unique<MsftTypeInfo>(m_bytes, m_table + index * kTypeInfoSize, m_guids);
    return kOk;
  }

 private:
  LibraryBytes m_bytes;
  std::uint32_t m_count;
  std::size_t m_table;
  Segment m_guids;
};

// Reads one 16-byte directory entry and leaves the reader at the next. The marker is handed back
// unjudged, because the caller demands it of two segments only. The reserved field is read just to
// step over it.
bool ReadSegment(ByteReader& reader, Segment* segment, std::uint32_t* marker) {
  std::int32_t offset = 0;
  std::int32_t length = 0;
  std::int32_t reserved = 0;
  if (!reader.ReadS32(&offset) || !reader.ReadS32(&length) || !reader.ReadS32(&reserved) ||
      !reader.ReadU32(marker)) {
    return false;
  }
  // An absent segment has offset -1; a present one must lie inside the file.
  if (offset == -1) {
    *segment = Segment{};
    return true;
  }
  // The signs are tested first, since the casts to size_t would hide a negative value.
  if (offset < 0 || length < 0 ||
      !reader.Contains(static_cast<std::size_t>(offset), static_cast<std::size_t>(length))) {
    return false;
  }
  *segment = Segment{static_cast<std::size_t>(offset), static_cast<std::size_t>(length), true};
  return true;
}

}  // namespace

bool IsMsftLibrary(const std::vector<std::uint8_t>& bytes) {
  ByteReader reader(bytes);
  std::uint32_t magic = 0;
  return reader.ReadU32(&magic) && magic == kMsftMagic;
}

HRESULT OpenMsftLibrary(LibraryBytes bytes, std::unique_ptr<ITypeLib>* library) {
  ByteReader reader(*bytes);
  std::uint32_t magic = 0;
  std::uint32_t flags = 0;
  std::int32_t count = 0;
  // The count is read as signed, so 0xFFFFFFFF is seen as -1 and refused.
  if (!reader.ReadU32(&magic) || magic != kMsftMagic || !reader.Seek(0x14) ||
      !reader.ReadU32(&flags) || !reader.Seek(0x20) || !reader.ReadS32(&count) || count < 0) {
    return kInvalidDataRead;
  }
  // The header is followed by the help DLL's string position when flagged,
  // then one table position per description, then the segment directory.
  std::size_t directory = kHeaderSize + ((flags & kHelpDllFlag) ? 4 : 0);
  std::size_t positions = static_cast<std::size_t>(count);
  // Dividing the remaining bytes avoids the overflow that multiplying an unchecked count could
  // cause. With the help flag and 3 descriptions, the list starts at 88 and the segment directory
  // at 100.
  if (!reader.Seek(directory) || positions > reader.Remaining() / 4 ||
      !reader.Skip(positions * 4)) {
    return kInvalidDataRead;
  }
  std::array<Segment, kSegmentCount> segments;
  std::array<std::uint32_t, kSegmentCount> markers{};
  for (std::size_t i = 0; i < kSegmentCount; ++i) {
    if (!ReadSegment(reader, &segments[i], &markers[i])) return kInvalidDataRead;
  }
  if (markers[kTypeInfoTableSegment] != kSegmentMarker ||
      markers[kImportInfoSegment] != kSegmentMarker) {
    return kInvalidDataRead;
  }
  const Segment& table = segments[kTypeInfoTableSegment];
  // Rounding down counts whole records only: a 250-byte table holds two, so a count of 3 fails. A
  // library with no descriptions needs no table, since GetTypeInfo then refuses each index.
  if (count > 0 && (!table.present || positions > table.length / kTypeInfoSize)) {
    return kInvalidDataRead;
  }
  *library = std::make_unique<MsftLibrary>(std::move(bytes), static_cast<std::uint32_t>(count),
                                           table.offset, segments[kGuidTableSegment]);
  return kOk;
}

}  // namespace tlbpeek
