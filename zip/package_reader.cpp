#include "zip/package_reader.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>

namespace zip {

namespace {

constexpr std::uint32_t kLocalSignature = 0x04034b50;
constexpr std::uint32_t kCentralSignature = 0x02014b50;
constexpr std::uint32_t kEndSignature = 0x06054b50;
constexpr std::uint32_t kZip64EndSignature = 0x06064b50;
constexpr std::uint32_t kZip64LocatorSignature = 0x07064b50;
constexpr std::size_t kEndSize = 22;
constexpr std::size_t kCentralSize = 46;
constexpr std::size_t kMaxComment = 0xFFFF;
constexpr std::uint32_t kDescriptorSignature = 0x08074b50;
constexpr std::uint32_t kReadVersion = 46;  // the newest "version needed" that unzip reads

// General-purpose flags.
constexpr std::uint32_t kEncryptedFlag = 0x1;
constexpr std::uint32_t kDataDescriptorFlag = 0x8;
constexpr std::uint32_t kPatchedDataFlag = 0x20;
constexpr std::uint32_t kStrongEncryptionFlag = 0x40;
constexpr std::uint32_t kUtf8Flag = 0x800;
constexpr std::uint32_t kMaskedHeaderFlag = 0x2000;

// Extra fields.
constexpr std::uint32_t kZip64Id = 0x0001;
constexpr std::uint32_t kStrongEncryptionId = 0x0017;
constexpr std::uint32_t kUnicodePathId = 0x7075;
constexpr std::uint32_t kAesId = 0x9901;

// Hosts whose external attributes carry a Unix mode in their high half.
constexpr std::uint32_t kUnixHost = 3;
constexpr std::uint32_t kMacOsHost = 19;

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
    return m_offset >= m_base && m_offset - m_base <= m_bytes.size() &&
           n <= m_bytes.size() - (m_offset - m_base);
  }
  std::size_t Index() const { return static_cast<std::size_t>(m_offset - m_base); }
  bool Read(int n, std::uint32_t* value) {
    if (!Has(static_cast<std::uint64_t>(n))) return false;
    std::uint32_t result = 0;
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
  const std::size_t lowest =
      bytes.size() > kEndSize + kMaxComment ? bytes.size() - kEndSize - kMaxComment : 0;
  for (std::size_t at = bytes.size() - kEndSize + 1; at-- > lowest;) {
    std::uint32_t signature = 0;
    Reader(bytes, at).U32(&signature);
    if (signature == kEndSignature) return at;
  }
  return std::string_view::npos;
}

// Reads the Zip64 extra field's values for those of sizes and offset that are all ones, in the
// field's order. false when a value that is needed is not there.
bool ApplyZip64Extra(std::string_view extra, bool wideSize, bool wideCompressed, bool wideOffset,
                     std::uint64_t* size, std::uint64_t* compressedSize, std::uint64_t* offset) {
  if (!wideSize && !wideCompressed && !wideOffset) return true;
  const std::optional<std::string_view> data = FindExtraField(extra, kZip64Id);
  if (!data) return false;
  Reader field(*data, 0);
  return (!wideSize || field.U64(size)) && (!wideCompressed || field.U64(compressedSize)) &&
         (!wideOffset || field.U64(offset));
}

// False when a field's declared length runs past the end of the fields, which Python's zipfile
// rejects and others read past.
bool ExtraFieldsAreWhole(std::string_view extra) {
  Reader reader(extra, 0);
  std::uint32_t id = 0, length = 0;
  while (reader.U16(&id) && reader.U16(&length)) {
    if (!reader.Skip(length)) return false;
  }
  return true;
}

// Why flags and extra fields make the entry one that cannot be read without a key; empty when
// nothing does.
std::string EncryptionSign(std::uint32_t flags, std::string_view extra) {
  if ((flags & kEncryptedFlag) != 0) return "encrypted";
  if ((flags & kStrongEncryptionFlag) != 0) return "encrypted (the strong encryption flag is set)";
  if ((flags & kMaskedHeaderFlag) != 0) return "encrypted (its local header is masked)";
  if (FindExtraField(extra, kStrongEncryptionId)) return "encrypted (a strong encryption field)";
  if (FindExtraField(extra, kAesId)) return "encrypted (an AES field)";
  return {};
}

// Reads an Info-ZIP Unicode Path field among extra into *path. Why the field is wrong, said of
// whose ("its", "its local header's"): damaged, made for another name, or naming anything but
// name, where unzip, 7-Zip and bsdtar would unpack the entry under another name than zipfile's.
// Empty when there is no field or it names name.
std::string UnicodePathProblem(std::string_view whose, std::string_view extra,
                               std::string_view name, std::optional<std::string>* path) {
  const std::optional<std::string_view> field = FindExtraField(extra, kUnicodePathId);
  if (!field) return {};
  std::uint32_t nameCrc = 0;
  if (field->size() < 5 || (*field)[0] != 1 || !Reader(*field, 1).U32(&nameCrc)) {
    return std::string(whose) + " Unicode path field is damaged";
  }
  const std::string_view text = field->substr(5);
  *path = std::string(text);
  if (text != name) {
    return std::string(whose) + " Unicode path field names " + QuotedEntryName(text);
  }
  const auto crc = static_cast<std::uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(name.data()), static_cast<uInt>(name.size())));
  if (nameCrc != crc) return std::string(whose) + " Unicode path field was made for another name";
  return {};
}

// Why the "version needed to extract" (the low byte, in tenths) turns an unpacker away, said of
// whose ("", "its local header "); empty when none. unzip reads up to 4.6, Python up to 6.3.
std::string NeededVersionProblem(std::string_view whose, std::uint32_t needed) {
  const std::uint32_t version = needed & 0xFF;
  if (version <= kReadVersion) return {};
  return std::string(whose) + "needs version " + std::to_string(version / 10) + "." +
         std::to_string(version % 10) + " of the format, more than unzip reads";
}

// Why unpackers treat entries from the host apart (unzip asks how to take a stored one from VMS);
// empty for the hosts whose attributes all of them read as MS-DOS or Unix ones.
std::string HostProblem(std::uint32_t host) {
  if (host == 0 || host == kUnixHost || host == 10 || host == 14 || host == kMacOsHost) return {};
  return "declares host system " + std::to_string(host) + ", whose entries unpackers read apart";
}

// What the external attributes make of the entry when it is not a plain file; empty when it is.
std::string FileTypeProblem(std::uint32_t host, std::uint32_t external) {
  if (host == kUnixHost || host == kMacOsHost) {
    const std::uint32_t type = external >> 16 & 0170000;
    if (type == 0120000) return "unpacks as a symbolic link";
    if (type != 0 && type != 0100000) return "unpacks as a folder or device, not a file";
  }
  if ((external & 0x10) != 0) return "is marked as a folder";
  return {};
}

// Inflates or copies the entry's data, checking CRC and size; keeps the start of the content.
void ReadData(std::string_view data, std::size_t keep, PackageEntry* entry,
              std::vector<std::string>* findings,
              const std::function<void(const unsigned char*, std::size_t)>& sink) {
  const std::string name = QuotedEntryName(entry->name);
  std::uint32_t crc = 0;
  std::uint64_t produced = 0;
  const auto take = [&](const unsigned char* bytes, std::size_t size) {
    crc = static_cast<std::uint32_t>(crc32(crc, bytes, static_cast<uInt>(size)));
    if (entry->start.size() < keep) {
      entry->start.append(reinterpret_cast<const char*>(bytes),
                          std::min(size, keep - entry->start.size()));
    }
    if (sink) sink(bytes, size);
    produced += size;
  };
  if (entry->method == 0) {
    if (data.size() != entry->size) {
      findings->push_back(name + ": stored entry whose sizes disagree");
      return;
    }
    for (std::size_t at = 0; at < data.size(); at += 1u << 20) {
      const std::size_t piece = std::min<std::size_t>(1u << 20, data.size() - at);
      take(reinterpret_cast<const unsigned char*>(data.data() + at), piece);
    }
  } else if (entry->method == 8) {
    z_stream stream{};
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) {
      findings->push_back(name + ": cannot start inflating");
      return;
    }
    unsigned char buffer[1u << 16];
    std::size_t consumed = 0;
    int status = Z_OK;
    while (status == Z_OK) {
      const std::size_t chunk = std::min<std::size_t>(data.size() - consumed, 1u << 20);
      stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data() + consumed));
      stream.avail_in = static_cast<uInt>(chunk);
      stream.next_out = buffer;
      stream.avail_out = sizeof buffer;
      status = inflate(&stream, Z_NO_FLUSH);
      const std::size_t used = chunk - stream.avail_in;
      consumed += used;
      const std::size_t out = sizeof buffer - stream.avail_out;
      if (produced + out > entry->size) {
        inflateEnd(&stream);
        findings->push_back(name + ": inflates to more than its declared " +
                            std::to_string(entry->size) + " bytes");
        return;
      }
      take(buffer, out);
      if (status == Z_BUF_ERROR && used == 0 && out == 0) break;  // stuck: cut short
      if (status == Z_BUF_ERROR) status = Z_OK;
    }
    inflateEnd(&stream);
    if (status != Z_STREAM_END) {
      findings->push_back(name + ": deflated data is damaged or cut short");
      return;
    }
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
  entry->sound = true;
}

// "the a, the b and the c".
std::string Listed(const std::vector<std::string_view>& parts) {
  std::string text;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) text += i + 1 == parts.size() ? " and " : ", ";
    text += parts[i];
  }
  return text;
}

// Holds the entry's local header, and its data descriptor where it has one, against its central
// record: an unpacker that reads the archive from its start, or that checks both as 7-Zip does,
// must find the same entry as one that reads the central directory. before is the archive up to
// its central directory; *data the entry's compressed data. Where the entry ends, or nothing when
// its local header or data cannot be read.
std::optional<std::uint64_t> ReadLocalEntry(std::string_view before, const PackageEntry& entry,
                                            std::string_view* data,
                                            std::vector<std::string>* findings) {
  const std::string name = QuotedEntryName(entry.name);
  const auto note = [&](const std::string& problem) {
    if (!problem.empty()) findings->push_back(name + ": " + problem);
  };
  Reader local(before, entry.localOffset);
  std::uint32_t signature = 0, needed = 0, flags = 0, method = 0, time = 0, date = 0, crc = 0,
                compressed32 = 0, size32 = 0, nameLength = 0, extraLength = 0;
  std::string_view localName, extra;
  if (!local.U32(&signature) || signature != kLocalSignature || !local.U16(&needed) ||
      !local.U16(&flags) || !local.U16(&method) || !local.U16(&time) || !local.U16(&date) ||
      !local.U32(&crc) || !local.U32(&compressed32) || !local.U32(&size32) ||
      !local.U16(&nameLength) || !local.U16(&extraLength) || !local.Text(nameLength, &localName) ||
      !local.Text(extraLength, &extra)) {
    note("its local header is missing or damaged");
    return std::nullopt;
  }
  if (localName != entry.name) note("its local header names " + QuotedEntryName(localName));
  note(NeededVersionProblem("its local header ", needed));
  if (!ExtraFieldsAreWhole(extra)) note("its local header's extra fields run past their end");
  std::uint64_t compressed = compressed32, size = size32, offset = 0;
  if (!ApplyZip64Extra(extra, size32 == 0xFFFFFFFF, compressed32 == 0xFFFFFFFF, false, &size,
                       &compressed, &offset)) {
    note("its local header calls for a Zip64 field that is missing or too short");
  }
  // With a data descriptor, the local header may leave the CRC-32 and sizes zero.
  const bool described = (flags & kDataDescriptorFlag) != 0;
  std::vector<std::string_view> differing;
  if (flags != entry.flags) differing.push_back("the flags");
  if (static_cast<int>(method) != entry.method) differing.push_back("the method");
  if ((date << 16 | time) != entry.dosTime) differing.push_back("the time");
  if (crc != entry.crc && !(described && crc == 0)) differing.push_back("the CRC-32");
  if (compressed != entry.compressedSize && !(described && compressed == 0)) {
    differing.push_back("the compressed size");
  }
  if (size != entry.size && !(described && size == 0)) differing.push_back("the size");
  if (!differing.empty()) {
    note("its local header and its central record disagree on " + Listed(differing));
  }
  if (EncryptionSign(entry.flags, entry.centralExtra).empty() &&
      !EncryptionSign(flags, extra).empty()) {
    note("encrypted (its local header says so)");
  }
  std::optional<std::string> localPath;
  note(UnicodePathProblem("its local header's", extra, localName, &localPath));
  if (!local.Text(entry.compressedSize, data)) {
    note("its data runs past the central directory");
    return std::nullopt;
  }
  if (described) {
    // Sizes of 8 bytes go with a Zip64 field in the local header; the signature is optional.
    std::uint32_t first = 0, descriptorCrc = 0, compressed32Described = 0, size32Described = 0;
    std::uint64_t compressedDescribed = 0, sizeDescribed = 0;
    bool read = local.U32(&first);
    descriptorCrc = first;
    if (read && first == kDescriptorSignature) read = local.U32(&descriptorCrc);
    if (FindExtraField(extra, kZip64Id)) {
      read = read && local.U64(&compressedDescribed) && local.U64(&sizeDescribed);
    } else {
      read = read && local.U32(&compressed32Described) && local.U32(&size32Described);
      compressedDescribed = compressed32Described;
      sizeDescribed = size32Described;
    }
    if (!read) {
      note("its data descriptor runs past the central directory");
      return std::nullopt;
    }
    // Stored data has no end of its own: an unpacker reading from a stream ends it at the first
    // descriptor signature it meets.
    if (method == 0 && (first != kDescriptorSignature ||
                        data->find(std::string_view("PK\x07\x08", 4)) != std::string_view::npos)) {
      note("stored with a data descriptor whose start an unpacker reading a stream cannot find");
    }
    differing.clear();
    if (descriptorCrc != entry.crc) differing.push_back("the CRC-32");
    if (compressedDescribed != entry.compressedSize) differing.push_back("the compressed size");
    if (sizeDescribed != entry.size) differing.push_back("the size");
    if (!differing.empty()) {
      note("its data descriptor and its central record disagree on " + Listed(differing));
    }
  }
  return local.Offset();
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
  Reader endRecord(bytes, end + 4, base);
  std::uint32_t disk = 0, cdDisk = 0, diskEntries = 0, entries32 = 0, cdSize32 = 0, cdOffset32 = 0;
  endRecord.U16(&disk);
  endRecord.U16(&cdDisk);
  endRecord.U16(&diskEntries);
  endRecord.U16(&entries32);
  endRecord.U32(&cdSize32);
  endRecord.U32(&cdOffset32);
  std::uint32_t commentLength = 0;
  endRecord.U16(&commentLength);
  // Readers that trust the length read past the end; others keep what follows as a comment.
  if (commentLength > archiveSize - end - kEndSize) {
    findings.push_back("the end record's comment runs past the end of the file (cut short?)");
  } else if (commentLength < archiveSize - end - kEndSize) {
    findings.push_back(std::to_string(archiveSize - end - kEndSize - commentLength) +
                       " bytes follow the end record");
  }
  std::uint64_t count = entries32, cdSize = cdSize32, cdOffset = cdOffset32;
  std::uint64_t records = end;  // where the end records start
  if (disk != 0 || cdDisk != 0 || diskEntries != entries32) {
    findings.push_back("spans several disks, which the host cannot unpack");
    return false;
  }
  if (entries32 == 0xFFFF || cdSize32 == 0xFFFFFFFF || cdOffset32 == 0xFFFFFFFF) {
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
    if (zip64End > end - 20 || end - 20 - zip64End < 12 || recordSize != end - 20 - zip64End - 12) {
      findings.push_back("the Zip64 end record does not end where its locator starts");
    }
    records = std::min(zip64End, end);
  }
  if (cdOffset > archiveSize || cdSize > archiveSize - cdOffset || cdOffset + cdSize > records) {
    findings.push_back("the central directory lies outside the archive");
    return false;
  }
  if (cdOffset + cdSize < records) {
    findings.push_back(std::to_string(records - cdOffset - cdSize) +
                       " bytes between the central directory and the end records belong to "
                       "nothing");
  }
  result->directoryOffset = cdOffset;
  if (cdOffset < base) {
    findings.push_back("the central directory starts before the bytes read");
    return false;
  }
  if (count > cdSize / kCentralSize) {
    findings.push_back("declares " + std::to_string(count) +
                       " entries, more than its central directory can hold");
    return false;
  }
  Reader central(bytes.substr(0, static_cast<std::size_t>(cdOffset + cdSize - base)), cdOffset,
                 base);
  result->entries.reserve(static_cast<std::size_t>(count));
  for (std::uint64_t i = 0; i < count; ++i) {
    PackageEntry entry;
    std::uint32_t signature = 0, madeBy = 0, flags = 0, method = 0, time = 0, date = 0, crc = 0,
                  compressed = 0, size = 0;
    std::uint32_t needed = 0, nameLength = 0, extraLength = 0, commentLength = 0, startDisk = 0,
                  external = 0, offset = 0;
    std::string_view name, extra, comment;
    if (!central.U32(&signature) || signature != kCentralSignature || !central.U16(&madeBy) ||
        !central.U16(&needed) || !central.U16(&flags) || !central.U16(&method) ||
        !central.U16(&time) || !central.U16(&date) || !central.U32(&crc) ||
        !central.U32(&compressed) || !central.U32(&size) || !central.U16(&nameLength) ||
        !central.U16(&extraLength) || !central.U16(&commentLength) || !central.U16(&startDisk) ||
        !central.Skip(2) || !central.U32(&external) || !central.U32(&offset) ||
        !central.Text(nameLength, &name) || !central.Text(extraLength, &extra) ||
        !central.Text(commentLength, &comment)) {
      findings.push_back("central directory entry " + std::to_string(i + 1) +
                         " is damaged or cut short");
      return false;
    }
    entry.name = name;
    entry.utf8Name = (flags & kUtf8Flag) != 0;
    entry.hostSystem = static_cast<int>(madeBy >> 8);
    entry.flags = flags;
    entry.method = static_cast<int>(method);
    entry.dosTime = date << 16 | time;
    entry.crc = crc;
    entry.compressedSize = compressed;
    entry.size = size;
    entry.localOffset = offset;
    entry.centralExtra = extra;
    const std::string quoted = QuotedEntryName(entry.name);
    const auto note = [&](const std::string& problem) {
      if (!problem.empty()) findings.push_back(quoted + ": " + problem);
    };
    note(EncryptionSign(flags, extra));
    note(NeededVersionProblem("", needed));
    if (startDisk != 0) note("its central record places it on another disk");
    if ((flags & kPatchedDataFlag) != 0) note("holds patched data, which unpackers cannot read");
    if (!ExtraFieldsAreWhole(extra)) note("its extra fields run past their end");
    if (!ApplyZip64Extra(extra, size == 0xFFFFFFFF, compressed == 0xFFFFFFFF, offset == 0xFFFFFFFF,
                         &entry.size, &entry.compressedSize, &entry.localOffset)) {
      note("its sizes or offset call for a Zip64 field that is missing or too short");
    }
    note(UnicodePathProblem("its", extra, entry.name, &entry.unicodePath));
    note(HostProblem(entry.hostSystem));
    note(FileTypeProblem(entry.hostSystem, external));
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
  if (tail.size() > archiveSize) {
    result.findings.push_back("more bytes read than the archive holds");
    return result;
  }
  ReadDirectory(tail, archiveSize - tail.size(), &result);
  return result;
}

PackageReading ReadPackage(std::string_view bytes, const ContentSink& content) {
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
  const std::string_view before = bytes.substr(0, static_cast<std::size_t>(cdOffset));
  for (std::size_t i = 0; i < result.entries.size(); ++i) {
    const std::optional<std::uint64_t> end =
        ReadLocalEntry(before, result.entries[i], &data[i], &findings);
    if (end) spans.push_back({result.entries[i].localOffset, *end, i});
  }
  std::sort(spans.begin(), spans.end(),
            [](const Span& a, const Span& b) { return a.begin < b.begin; });
  // Bytes that belong to no entry can hide a second archive, which a reader that scans from the
  // start finds; they are named once every entry could be placed.
  const bool placed = spans.size() == result.entries.size();
  const auto unowned = [&](std::uint64_t from, std::uint64_t to, const std::string& where) {
    if (placed && to > from) {
      findings.push_back(std::to_string(to - from) + " bytes " + where + " belong to no entry");
    }
  };
  std::vector<bool> overlapping(result.entries.size(), false);
  std::uint64_t reach = 0;
  std::size_t reacher = 0;
  for (std::size_t i = 0; i < spans.size(); ++i) {
    if (i > 0 && spans[i].begin < reach) {
      overlapping[spans[i].entry] = overlapping[reacher] = true;
      findings.push_back(QuotedEntryName(result.entries[spans[i].entry].name) + ": overlaps " +
                         QuotedEntryName(result.entries[reacher].name));
    } else if (i == 0) {
      unowned(0, spans[i].begin, "before the first entry");
    } else {
      unowned(reach, spans[i].begin, "after " + QuotedEntryName(result.entries[reacher].name));
    }
    if (spans[i].end > reach) {
      reach = spans[i].end;
      reacher = spans[i].entry;
    }
  }
  unowned(reach, cdOffset, "before the central directory");
  for (const Span& span : spans) {
    PackageEntry& entry = result.entries[span.entry];
    if (overlapping[span.entry]) continue;
    if ((entry.method == 0 || entry.method == 8) && entry.size / 1100 > entry.compressedSize) {
      findings.push_back(QuotedEntryName(entry.name) +
                         ": declares more than its data can inflate to (a ZIP bomb?)");
      continue;
    }
    const std::size_t index = span.entry;
    ReadData(data[index], index == 0 ? kPackageDescriptorBytes : kPackageStartBytes, &entry,
             &findings,
             content ? std::function<void(const unsigned char*, std::size_t)>(
                           [&content, index](const unsigned char* bytes, std::size_t size) {
                             content(index, bytes, size);
                           })
                     : nullptr);
  }
  return result;
}

std::optional<std::string_view> FindExtraField(std::string_view extra, std::uint32_t id) {
  Reader reader(extra, 0);
  std::uint32_t fieldId = 0, length = 0;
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

}  // namespace zip
