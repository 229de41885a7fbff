/*
 * Parses a ZIP archive from its end: the end record leads to the central directory, by way of the
 * Zip64 records when its fields are too narrow, and the directory leads to the local headers and
 * data. ReadDirectory does the first half for both public readers; ReadPackage goes on to check
 * where the entries lie and to unpack them. Offsets count from the start of the archive even when
 * only its tail is at hand, with base giving the tail's position. Damage to the directory ends the
 * read, while a fault in one entry leaves it unsound and the others are still read.
 */
#include "packaging/package_reader.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>

namespace packaging {

namespace {

// The signatures are written as little-endian numbers: 0x04034b50 stands in the archive as the
// bytes 50 4b 03 04, "PK" and two more.
constexpr std::uint32_t kLocalSignature = 0x04034b50;
constexpr std::uint32_t kCentralSignature = 0x02014b50;
constexpr std::uint32_t kEndSignature = 0x06054b50;
constexpr std::uint32_t kZip64EndSignature = 0x06064b50;
constexpr std::uint32_t kZip64LocatorSignature = 0x07064b50;
constexpr std::size_t kEndSize = 22;
// The fixed part of a directory entry, before its name, extra fields and comment; hence also the
// least room an entry can take.
constexpr std::size_t kCentralSize = 46;
constexpr std::size_t kMaxComment = 0xFFFF;

// Bounds-checked little-endian reads over a byte range that starts at base in the archive; each
// read fails without moving when the bytes are not there. Offsets are the archive's.
class Reader {
 public:
  Reader(std::string_view bytes, std::uint64_t offset, std::uint64_t base = 0)
      : m_bytes(bytes), m_offset(offset), m_base(base) {}
  bool Skip(std::uint64_t n) {
    if (!Has(n)) return false;
    m_offset += n;
    return true;
  }
  bool U16(std::uint32_t* value) { return Read(2, value); }
  bool U32(std::uint32_t* value) { return Read(4, value); }
  bool U64(std::uint64_t* value) {
    std::uint32_t low = 0, high = 0;
    // Testing for all eight bytes first keeps a half-present number from moving the offset, and
    // lets the results of the two reads be ignored.
    if (!Has(8)) return false;
    Read(4, &low);
    Read(4, &high);
    *value = std::uint64_t{high} << 32 | low;
    return true;
  }
  bool Text(std::uint64_t n, std::string_view* text) {
    if (!Has(n)) return false;
    *text = m_bytes.substr(Index(), static_cast<std::size_t>(n));
    m_offset += n;
    return true;
  }
  std::uint64_t Offset() const { return m_offset; }

 private:
  bool Has(std::uint64_t n) const {
    // n and the offset may come straight from the archive, so n is compared with what is left
    // instead of being added to the offset, where a value near 2^64 would wrap and pass. An offset
    // before base fails too.
    return m_offset >= m_base && m_offset - m_base <= m_bytes.size() &&
           n <= m_bytes.size() - (m_offset - m_base);
  }
  std::size_t Index() const { return static_cast<std::size_t>(m_offset - m_base); }
  bool Read(int n, std::uint32_t* value) {
    if (!Has(static_cast<std::uint64_t>(n))) return false;
    std::uint32_t result = 0;
    // Starts at the highest byte, so 16 00 gives 0x0016. n may be at most 4, the width of result.
    for (int i = n - 1; i >= 0; --i) {
      result = result << 8 | static_cast<unsigned char>(m_bytes[Index() + i]);
    }
    m_offset += static_cast<std::uint64_t>(n);
    *value = result;
    return true;
  }
  std::string_view m_bytes;
  std::uint64_t m_offset;
  std::uint64_t m_base;
};

// Where the end record stands; npos when there is none.
std::size_t FindEnd(std::string_view bytes) {
  if (bytes.size() < kEndSize) return std::string_view::npos;
  // A comment of up to 65535 bytes may follow the end record, which bounds the search: in 100000
  // bytes the lowest place is 100000 - 22 - 65535 = 34443.
  const std::size_t lowest =
      bytes.size() > kEndSize + kMaxComment ? bytes.size() - kEndSize - kMaxComment : 0;
  // The search runs backwards, so the signature nearest the end wins. at starts one too high
  // because the test lowers it before the body: with exactly 22 bytes it starts at 1, place 0 is
  // tried, and the loop ends without stepping below zero.
  for (std::size_t at = bytes.size() - kEndSize + 1; at-- > lowest;) {
    std::uint32_t signature = 0;
    Reader(bytes, at).U32(&signature);
    if (signature == kEndSignature) return at;
  }
  return std::string_view::npos;
}

// Reads the Zip64 extra field's values for those of sizes and offset that are all ones.
void ApplyZip64Extra(std::string_view extra, PackageEntry* entry, bool wideSize,
                     bool wideCompressed, bool wideOffset) {
  const std::optional<std::string_view> data = FindExtraField(extra, 1);
  if (!data) return;
  Reader field(*data, 0);
  // The field holds only the values whose 32-bit form is all ones, in this fixed order, so reading
  // one that was not widened would shift the rest. A read that fails leaves the 32-bit value in
  // place.
  if (wideSize) field.U64(&entry->size);
  if (wideCompressed) field.U64(&entry->compressedSize);
  if (wideOffset) field.U64(&entry->localOffset);
}

// Inflates or copies the entry's data, checking CRC and size; keeps the start of the content.
void ReadData(std::string_view data, std::size_t keep, PackageEntry* entry,
              std::vector<std::string>* findings) {
  const std::string name = QuotedEntryName(entry->name);
  std::uint32_t crc = 0;
  std::uint64_t produced = 0;
  const auto take = [&](const unsigned char* bytes, std::size_t size) {
    crc = static_cast<std::uint32_t>(crc32(crc, bytes, static_cast<uInt>(size)));
    if (entry->start.size() < keep) {
      entry->start.append(reinterpret_cast<const char*>(bytes),
                          std::min(size, keep - entry->start.size()));
    }
    produced += size;
  };
  if (entry->method == 0) {
    if (data.size() != entry->size) {
      findings->push_back(name + ": stored entry whose sizes disagree");
      return;
    }
    // Pieces of 1 MiB keep each length within zlib's uInt, however large the entry is.
    for (std::size_t at = 0; at < data.size(); at += 1u << 20) {
      const std::size_t piece = std::min<std::size_t>(1u << 20, data.size() - at);
      take(reinterpret_cast<const unsigned char*>(data.data() + at), piece);
    }
  } else if (entry->method == 8) {
    z_stream stream{};
    // Negative window bits select raw deflate, which is what ZIP stores. Such a stream has no
    // checksum of its own, so the CRC computed in take is the check on the content.
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) {
      findings->push_back(name + ": cannot start inflating");
      return;
    }
    unsigned char buffer[1u << 16];
    std::size_t consumed = 0;
    int status = Z_OK;
    while (status == Z_OK) {
      // consumed advances only by what inflate took, so input left over when the buffer fills is
      // offered again in the next round.
      const std::size_t chunk = std::min<std::size_t>(data.size() - consumed, 1u << 20);
      stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data() + consumed));
      stream.avail_in = static_cast<uInt>(chunk);
      stream.next_out = buffer;
      stream.avail_out = sizeof buffer;
      status = inflate(&stream, Z_NO_FLUSH);
      const std::size_t used = chunk - stream.avail_in;
      consumed += used;
      const std::size_t out = sizeof buffer - stream.avail_out;
      // Tested before take, so output beyond the declared size is neither hashed nor kept, and the
      // work stays within that size plus one buffer.
      if (produced + out > entry->size) {
        inflateEnd(&stream);
        findings->push_back(name + ": inflates to more than its declared " +
                            std::to_string(entry->size) + " bytes");
        return;
      }
      take(buffer, out);
      // status stays Z_BUF_ERROR here, so the test after the loop reports the entry.
      if (status == Z_BUF_ERROR && used == 0 && out == 0) break;  // stuck: cut short
      if (status == Z_BUF_ERROR) status = Z_OK;
    }
    inflateEnd(&stream);
    if (status != Z_STREAM_END) {
      findings->push_back(name + ": deflated data is damaged or cut short");
      return;
    }
    // The stream ended before the data did: a 10-byte stream in an entry declaring 14 compressed
    // bytes ends here.
    if (consumed != data.size()) {
      findings->push_back(name + ": compressed size disagrees with its deflated data");
      return;
    }
  } else {
    findings->push_back(name + ": compression method " + std::to_string(entry->method) +
                        " that the host cannot unpack");
    return;
  }
  if (produced != entry->size) {
    findings->push_back(name + ": holds " + std::to_string(produced) + " bytes, declares " +
                        std::to_string(entry->size));
    return;
  }
  if (crc != entry->crc) {
    findings->push_back(name + ": CRC-32 does not match its data");
    return;
  }
  // Reached only when method, sizes and CRC all hold. On the earlier returns start may already
  // hold part of the content, so it is no sign of a sound entry.
  entry->sound = true;
}

// Reads the end records and the central directory from bytes, the archive's last bytes from base
// on. false when no entry can be taken from it.
bool ReadDirectory(std::string_view bytes, std::uint64_t base, PackageReading* result) {
  auto& findings = result->findings;
  const std::uint64_t archiveSize = base + bytes.size();
  const std::size_t endIndex = FindEnd(bytes);
  if (endIndex == std::string_view::npos) {
    findings.push_back("not a ZIP archive: no end of central directory record");
    return false;
  }
  const std::uint64_t end = base + endIndex;
  // The results of these reads can be ignored: FindEnd only returns places with 22 bytes after
  // them, and the signature and these fields take 20.
  Reader endRecord(bytes, end + 4, base);
  std::uint32_t disk = 0, cdDisk = 0, diskEntries = 0, entries32 = 0, cdSize32 = 0, cdOffset32 = 0;
  endRecord.U16(&disk);
  endRecord.U16(&cdDisk);
  endRecord.U16(&diskEntries);
  endRecord.U16(&entries32);
  endRecord.U32(&cdSize32);
  endRecord.U32(&cdOffset32);
  std::uint64_t count = entries32, cdSize = cdSize32, cdOffset = cdOffset32;
  if (disk != 0 || cdDisk != 0 || diskEntries != entries32) {
    findings.push_back("spans several disks, which the host cannot unpack");
    return false;
  }
  if (entries32 == 0xFFFF || cdSize32 == 0xFFFFFFFF || cdOffset32 == 0xFFFFFFFF) {
    // The locator is the 20 bytes right before the end record. When there is no room for it, the
    // offset is set to the archive's end, so that the first read fails instead of the subtraction
    // wrapping.
    Reader locator(bytes, end >= 20 ? end - 20 : archiveSize, base);
    std::uint32_t signature = 0, locatorDisk = 0;
    std::uint64_t zip64End = 0;
    if (!locator.U32(&signature) || signature != kZip64LocatorSignature ||
        !locator.U32(&locatorDisk) || !locator.U64(&zip64End)) {
      findings.push_back("the end record asks for Zip64 but no Zip64 locator precedes it");
      return false;
    }
    Reader record(bytes, zip64End, base);
    std::uint64_t recordSize = 0, diskCount = 0;
    if (!record.U32(&signature) || signature != kZip64EndSignature || !record.U64(&recordSize) ||
        !record.Skip(12) || !record.U64(&diskCount) || !record.U64(&count) ||
        !record.U64(&cdSize) || !record.U64(&cdOffset)) {
      findings.push_back("the Zip64 end record is missing or cut short");
      return false;
    }
  }
  // The order matters: once cdOffset is known to be within the archive the subtraction cannot
  // wrap, and once cdSize fits in the remainder the sum cannot overflow.
  if (cdOffset > archiveSize || cdSize > archiveSize - cdOffset || cdOffset + cdSize > end) {
    findings.push_back("the central directory lies outside the archive");
    return false;
  }
  // Set before the test against base, so that a caller whose tail was too short learns where to
  // read from; EarlierPackage::Open then reads again from this offset.
  result->directoryOffset = cdOffset;
  if (cdOffset < base) {
    findings.push_back("the central directory starts before the bytes read");
    return false;
  }
  // Bounds the reserve and the loop below by bytes that exist: a directory of 460 bytes can hold
  // at most 10 entries, whatever count says.
  if (count > cdSize / kCentralSize) {
    findings.push_back("declares " + std::to_string(count) +
                       " entries, more than its central directory can hold");
    return false;
  }
  // The range ends with the directory, so a damaged length cannot pull the end records into an
  // entry.
  Reader central(bytes.substr(0, static_cast<std::size_t>(cdOffset + cdSize - base)), cdOffset,
                 base);
  result->entries.reserve(static_cast<std::size_t>(count));
  for (std::uint64_t i = 0; i < count; ++i) {
    PackageEntry entry;
    std::uint32_t signature = 0, flags = 0, method = 0, time = 0, date = 0, crc = 0, compressed = 0,
                  size = 0;
    std::uint32_t nameLength = 0, extraLength = 0, commentLength = 0, offset = 0;
    std::string_view name, extra, comment;
    if (!central.U32(&signature) || signature != kCentralSignature || !central.Skip(4) ||
        !central.U16(&flags) || !central.U16(&method) || !central.U16(&time) ||
        !central.U16(&date) || !central.U32(&crc) || !central.U32(&compressed) ||
        !central.U32(&size) || !central.U16(&nameLength) || !central.U16(&extraLength) ||
        !central.U16(&commentLength) || !central.Skip(8) || !central.U32(&offset) ||
        !central.Text(nameLength, &name) || !central.Text(extraLength, &extra) ||
        !central.Text(commentLength, &comment)) {
      findings.push_back("central directory entry " + std::to_string(i + 1) +
                         " is damaged or cut short");
      return false;
    }
    entry.name = name;
    entry.utf8Name = (flags & 0x800) != 0;
    entry.method = static_cast<int>(method);
    entry.dosTime = date << 16 | time;
    entry.crc = crc;
    entry.compressedSize = compressed;
    entry.size = size;
    entry.localOffset = offset;
    entry.centralExtra = extra;
    // Must follow the assignments above, since it replaces the all-ones values among them.
    ApplyZip64Extra(extra, &entry, size == 0xFFFFFFFF, compressed == 0xFFFFFFFF,
                    offset == 0xFFFFFFFF);
    if ((flags & 0x1) != 0) findings.push_back(QuotedEntryName(entry.name) + ": encrypted");
    result->entries.push_back(std::move(entry));
  }
  if (central.Offset() != cdOffset + cdSize) {
    findings.push_back("the central directory holds more than its entries");
  }
  return true;
}

}  // namespace

PackageReading ReadPackageDirectory(std::string_view tail, std::uint64_t archiveSize) {
  PackageReading result;
  // Without this test the subtraction below would wrap to a huge base.
  if (tail.size() > archiveSize) {
    result.findings.push_back("more bytes read than the archive holds");
    return result;
  }
  ReadDirectory(tail, archiveSize - tail.size(), &result);
  return result;
}

PackageReading ReadPackage(std::string_view bytes) {
  PackageReading result;
  auto& findings = result.findings;
  if (!ReadDirectory(bytes, 0, &result)) return result;
  const std::uint64_t cdOffset = result.directoryOffset;

  // Each entry's local header and data must lie before the central directory and apart from
  // every other entry's: overlapping entries are not read, so that one compressed run cannot be
  // inflated once for every entry pointing at it.
  struct Span {
    std::uint64_t begin, end;
    std::size_t entry;
  };
  std::vector<Span> spans;
  std::vector<std::string_view> data(result.entries.size());
  for (std::size_t i = 0; i < result.entries.size(); ++i) {
    const PackageEntry& entry = result.entries[i];
    const std::string name = QuotedEntryName(entry.name);
    // Cut off at the central directory, so a header or data that would run into it fails to read.
    Reader local(bytes.substr(0, static_cast<std::size_t>(cdOffset)), entry.localOffset);
    std::uint32_t signature = 0, nameLength = 0, extraLength = 0;
    std::string_view localName;
    // 4 signature bytes and 22 skipped lead to the name length at byte 26. The skipped sizes and
    // CRC are not compared; the central directory's values are the ones used.
    if (!local.U32(&signature) || signature != kLocalSignature || !local.Skip(22) ||
        !local.U16(&nameLength) || !local.U16(&extraLength) ||
        !local.Text(nameLength, &localName) || !local.Skip(extraLength)) {
      findings.push_back(name + ": its local header is missing or damaged");
      continue;
    }
    if (localName != entry.name) {
      findings.push_back(name + ": its local header names " + QuotedEntryName(localName));
    }
    if (!local.Text(entry.compressedSize, &data[i])) {
      findings.push_back(name + ": its data runs past the central directory");
      continue;
    }
    spans.push_back({entry.localOffset, local.Offset(), i});
  }
  std::sort(spans.begin(), spans.end(),
            [](const Span& a, const Span& b) { return a.begin < b.begin; });
  std::vector<bool> overlapping(result.entries.size(), false);
  std::uint64_t reach = 0;
  std::size_t reacher = 0;
  for (std::size_t i = 0; i < spans.size(); ++i) {
    // Compared with the farthest end so far, not the previous span's: after 0-100 and 10-40, a
    // span from 50 clears the second but still lies in the first. Spans that merely touch do not
    // overlap.
    if (i > 0 && spans[i].begin < reach) {
      overlapping[spans[i].entry] = overlapping[reacher] = true;
      findings.push_back(QuotedEntryName(result.entries[spans[i].entry].name) + ": overlaps " +
                         QuotedEntryName(result.entries[reacher].name));
    }
    if (spans[i].end > reach) {
      reach = spans[i].end;
      reacher = spans[i].entry;
    }
  }
  for (const Span& span : spans) {
    PackageEntry& entry = result.entries[span.entry];
    if (overlapping[span.entry]) continue;
    // Deflate cannot expand beyond roughly 1032 to 1, so 1100 leaves some slack: 100 compressed
    // bytes may declare up to 111099. Dividing the size avoids the overflow that multiplying the
    // other side could bring.
    if ((entry.method == 0 || entry.method == 8) && entry.size / 1100 > entry.compressedSize) {
      findings.push_back(QuotedEntryName(entry.name) +
                         ": declares more than its data can inflate to (a ZIP bomb?)");
      continue;
    }
    // The directory's first entry keeps more of its content because CheckPackage compares the
    // whole descriptor with its reduced form.
    ReadData(data[span.entry], span.entry == 0 ? kPackageDescriptorBytes : kPackageStartBytes,
             &entry, &findings);
  }
  return result;
}

std::optional<std::string_view> FindExtraField(std::string_view extra, std::uint32_t id) {
  Reader reader(extra, 0);
  std::uint32_t fieldId = 0, length = 0;
  // Each field is an id, a length and that many bytes. The first field with the id wins, a length
  // running past the end stops the search, and the result is a view into extra, valid only as long
  // as those bytes are.
  while (reader.U16(&fieldId) && reader.U16(&length)) {
    std::string_view data;
    if (!reader.Text(length, &data)) return std::nullopt;
    if (fieldId == id) return data;
  }
  return std::nullopt;
}

std::string QuotedEntryName(std::string_view name) {
  std::string out = "\"";
  for (char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    // The backslash is escaped as well, so a newline, shown as \x0a, cannot be confused with a
    // name that spells out those four characters. Bytes from 0x80 up pass through, which keeps
    // UTF-8 names readable; the unsigned cast stops them from comparing as negative.
    if (byte < 0x20 || byte == 0x7F || c == '"' || c == '\\') {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\x%02x", byte);
      out += escape;
    } else {
      out += c;
    }
  }
  return out + '"';
}

}  // namespace packaging
