#include "zip/zip_container.h"

#include <minizip/zip.h>

#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/file_io.h"
#include "platform/local_time.h"
#include "platform/process.h"

namespace zip {

namespace {

// The calendar fields of UTC, by arithmetic alone (Howard Hinnant's days-to-civil), so that no
// time zone and no system call enters the package's bytes.
std::tm UniversalTime(std::time_t time) {
  const long long seconds = static_cast<long long>(time);
  long long days = seconds / 86400;
  long long rest = seconds % 86400;
  if (rest < 0) {
    rest += 86400;
    --days;
  }
  days += 719468;
  const long long era = (days >= 0 ? days : days - 146096) / 146097;
  const long long dayOfEra = days - era * 146097;
  const long long yearOfEra =
      (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const long long dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const long long shiftedMonth = (5 * dayOfYear + 2) / 153;
  const long long month = shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9;
  std::tm fields{};
  fields.tm_year = static_cast<int>(yearOfEra + era * 400 + (month <= 2 ? 1 : 0) - 1900);
  fields.tm_mon = static_cast<int>(month - 1);
  fields.tm_mday = static_cast<int>(dayOfYear - (153 * shiftedMonth + 2) / 5 + 1);
  fields.tm_hour = static_cast<int>(rest / 3600);
  fields.tm_min = static_cast<int>(rest / 60 % 60);
  fields.tm_sec = static_cast<int>(rest % 60);
  return fields;
}

zip_fileinfo FileInfo(const ZipEntryHeader& header) {
  const std::time_t modified = header.modified;
  zip_fileinfo info{};
  info.external_fa = platform::ArchiveFileAttributes();
  std::tm local{};
  bool known = modified != 0;
  if (known && header.universalTime) {
    local = UniversalTime(modified);
  } else if (known) {
    known = platform::ToLocalTime(modified, &local);
  }
  if (known && local.tm_year + 1900 > 2107) {
    // The latest time a DOS date can hold (its seconds count in twos).
    info.tmz_date = {58, 59, 23, 31, 11, 2107};
  } else if (known && local.tm_year >= 80) {
    info.tmz_date.tm_sec = static_cast<uInt>(local.tm_sec);
    info.tmz_date.tm_min = static_cast<uInt>(local.tm_min);
    info.tmz_date.tm_hour = static_cast<uInt>(local.tm_hour);
    info.tmz_date.tm_mday = static_cast<uInt>(local.tm_mday);
    info.tmz_date.tm_mon = static_cast<uInt>(local.tm_mon);
    info.tmz_date.tm_year = static_cast<uInt>(local.tm_year + 1900);
  } else {
    // The earliest time a DOS date can hold.
    info.tmz_date.tm_mday = 1;
    info.tmz_date.tm_year = 1980;
  }
  return info;
}

}  // namespace

std::uint32_t DosDateTime(const ZipEntryHeader& header) {
  // As minizip packs tmz_date; FileInfo gives years from 1980 to 2107.
  const tm_zip date = FileInfo(header).tmz_date;
  const std::uint32_t year = date.tm_year - 1980;
  return (date.tm_mday + 32 * (date.tm_mon + 1) + 512 * year) << 16 |
         (date.tm_sec / 2 + 32 * date.tm_min + 2048 * date.tm_hour);
}

// The archive file behind minizip. minizip seeks back after every entry to fill in the local
// header's sizes; with stdio each of those seeks flushes, costing several system calls per entry.
// This output keeps the tail of the file in a buffer, so those patches land in memory, and writes
// it out in large blocks at their offsets.
class BufferedOutput {
 public:
  explicit BufferedOutput(platform::WritableFile file) : m_file(std::move(file)) {}

  // The system's error number of the first failed write or close; 0 while none failed.
  int Error() const { return m_error; }
  // How far the file reaches.
  std::uint64_t End() const { return m_end; }
  platform::WritableFile& File() { return m_file; }

  std::uint64_t Position() const { return m_position; }

  // Entry data goes in here, past minizip, which would copy it byte by byte and take a CRC-32 of
  // it that a raw entry does not use.
  bool PutData(const void* data, std::size_t size) {
    return Put(static_cast<const std::uint8_t*>(data), size);
  }

  // Leaves size bytes for another to write straight into the file. What is buffered goes out
  // first, so that no later flush of the buffer covers them. Their offset.
  std::optional<std::uint64_t> Skip(std::size_t size) {
    if (m_failed || !Flush()) return std::nullopt;
    const std::uint64_t at = m_position;
    m_position += size;
    m_end = std::max(m_end, m_position);
    m_bufferStart = m_position;
    return at;
  }

  // Overwrites bytes written before, keeping the position.
  bool PutAt(std::uint64_t offset, const void* data, std::size_t size) {
    const std::uint64_t position = std::exchange(m_position, offset);
    const bool put = Put(static_cast<const std::uint8_t*>(data), size);
    m_position = position;
    return put;
  }

  // Drops what is buffered and closes the file; from now on every write fails.
  void Discard() {
    m_buffered = 0;
    Fail(platform::kErrorCancelled);
    m_file = platform::WritableFile();
  }

  static zlib_filefunc64_def Functions(BufferedOutput* output) {
    zlib_filefunc64_def functions{};
    functions.zopen64_file = &Open;
    functions.zread_file = &Read;
    functions.zwrite_file = &WriteData;
    functions.ztell64_file = &Tell;
    functions.zseek64_file = &Seek;
    functions.zclose_file = &CloseFile;
    functions.zerror_file = &Error;
    functions.opaque = output;
    return functions;
  }

 private:
  static constexpr std::size_t kCapacity = 4u << 20;

  static BufferedOutput* Self(voidpf stream) { return static_cast<BufferedOutput*>(stream); }

  // The file is open already; minizip's name for it is not used.
  static voidpf Open(voidpf opaque, const void* /*name*/, int /*mode*/) {
    auto* self = static_cast<BufferedOutput*>(opaque);
    if (!self->m_file) return nullptr;
    self->m_buffer.reset(new std::uint8_t[kCapacity]);
    return self;
  }

  static uLong Read(voidpf, voidpf, void*, uLong) { return 0; }  // creating only

  static uLong WriteData(voidpf, voidpf stream, const void* data, uLong size) {
    return Self(stream)->Put(static_cast<const std::uint8_t*>(data), size) ? size : 0;
  }

  static ZPOS64_T Tell(voidpf, voidpf stream) { return Self(stream)->m_position; }

  static long Seek(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
    BufferedOutput* self = Self(stream);
    switch (origin) {
      case ZLIB_FILEFUNC_SEEK_SET:
        self->m_position = offset;
        return 0;
      case ZLIB_FILEFUNC_SEEK_CUR:
        self->m_position += offset;
        return 0;
      case ZLIB_FILEFUNC_SEEK_END:
        self->m_position = self->m_end + offset;
        return 0;
      default:
        return -1;
    }
  }

  static int CloseFile(voidpf, voidpf stream) {
    BufferedOutput* self = Self(stream);
    if (!self->m_file) return -1;  // discarded
    bool ok = self->Flush() && !self->m_failed;
    // Some file systems report a full disk only here.
    if (const int error = self->m_file.Close(); error != 0) ok = false, self->Fail(error);
    return ok ? 0 : -1;
  }

  static int Error(voidpf, voidpf stream) { return Self(stream)->m_failed ? 1 : 0; }

  bool Put(const std::uint8_t* data, std::size_t size) {
    if (m_failed) return false;
    const bool inside = m_position >= m_bufferStart && m_position <= m_bufferStart + m_buffered &&
                        m_position - m_bufferStart + size <= kCapacity;
    if (!inside) {
      if (!Flush()) return false;
      m_bufferStart = m_position;
      if (size > kCapacity) {
        if (!WriteAt(m_position, data, size)) return false;
        m_file.StartWriteBack(m_position, size);
        m_position += size;
        m_end = std::max(m_end, m_position);
        m_bufferStart = m_position;
        return true;
      }
    }
    const std::size_t at = static_cast<std::size_t>(m_position - m_bufferStart);
    std::memcpy(m_buffer.get() + at, data, size);
    m_buffered = std::max(m_buffered, at + size);
    m_position += size;
    m_end = std::max(m_end, m_position);
    return true;
  }

  // The package is flushed to the disk before it is put in place: its blocks start on their way
  // as they are written, while the rest is still being packed.
  bool Flush() {
    if (m_buffered > 0 && !WriteAt(m_bufferStart, m_buffer.get(), m_buffered)) return false;
    if (m_buffered > 0) m_file.StartWriteBack(m_bufferStart, m_buffered);
    m_bufferStart += m_buffered;
    m_buffered = 0;
    return true;
  }

  bool WriteAt(std::uint64_t offset, const std::uint8_t* data, std::size_t size) {
    const int error = m_file.WriteAt(offset, data, size);
    if (error != 0) Fail(error);
    return error == 0;
  }

  void Fail(int error) {
    if (!m_failed) m_error = error;
    m_failed = true;
  }

  platform::WritableFile m_file;
  std::unique_ptr<std::uint8_t[]> m_buffer;
  std::uint64_t m_bufferStart = 0;  // file offset of m_buffer[0]
  std::size_t m_buffered = 0;       // bytes of m_buffer that hold data
  std::uint64_t m_position = 0;
  std::uint64_t m_end = 0;
  bool m_failed = false;
  int m_error = 0;
};

ZipContainer::ZipContainer(void* handle, std::u16string path,
                           std::unique_ptr<BufferedOutput> output)
    : m_handle(handle), m_path(std::move(path)), m_output(std::move(output)) {}

std::unique_ptr<ZipContainer> ZipContainer::Create(std::u16string_view path) {
  int error = 0;
  platform::WritableFile file =
      platform::WritableFile::Open(path, platform::WritableFile::Mode::kCreate, &error);
  if (!file) return nullptr;
  auto output = std::make_unique<BufferedOutput>(std::move(file));
  zlib_filefunc64_def functions = BufferedOutput::Functions(output.get());
  zipFile handle = zipOpen2_64("", APPEND_STATUS_CREATE, nullptr, &functions);
  if (handle == nullptr) return nullptr;
  return std::unique_ptr<ZipContainer>(
      new ZipContainer(handle, std::u16string(path), std::move(output)));
}

ZipContainer::~ZipContainer() { Abandon(); }

void ZipContainer::Abandon() {
  if (m_handle == nullptr) return;
  // minizip has no way to abandon an archive: with the output discarded, closing only frees its
  // memory and writes nothing, so no directory makes the partial file look complete.
  m_output->Discard();
  zipClose(static_cast<zipFile>(m_handle), nullptr);
  m_handle = nullptr;
  m_failed = true;
}

int ZipContainer::Error() const {
  if (!m_failed) return 0;
  const int error = m_output->Error();
  return error != 0 ? error : platform::kErrorInputOutput;
}

bool ZipContainer::BeginEntry(const ZipEntryHeader& header) {
  if (m_handle == nullptr || m_failed || m_entryOpen) return m_failed = true, false;
  const zip_fileinfo info = FileInfo(header);
  const uLong flags = header.utf8Name ? (1u << 11) : 0u;
  const int method = static_cast<int>(header.method);
  const std::string& central =
      header.centralExtraFields.empty() ? header.extraFields : header.centralExtraFields;
  // Level 6 only decides the "compression option" flag bits that minizip writes; the data
  // itself is encoded by the caller (raw mode).
  m_localHeader = m_output->Position();
  const int result = zipOpenNewFileInZip4_64(
      static_cast<zipFile>(m_handle), header.name.c_str(), &info,
      header.extraFields.empty() ? nullptr : header.extraFields.data(),
      static_cast<uInt>(header.extraFields.size()), central.empty() ? nullptr : central.data(),
      static_cast<uInt>(central.size()), nullptr, method, method == 0 ? 0 : 6,
      /*raw=*/1, -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY,
      /*password=*/nullptr, 0, platform::ArchiveVersionMadeBy(), flags, header.zip64 ? 1 : 0);
  if (result != ZIP_OK) return m_failed = true, false;
  m_entryOpen = true;
  m_entryWritten = false;
  // Zip64 sizes are minizip's to place; the rest of the entries' data goes past it.
  m_direct = !header.zip64;
  m_dataSize = 0;
  m_openCentralExtra = central;
  return true;
}

bool ZipContainer::Write(const void* data, std::size_t size) {
  if (!m_entryOpen || m_failed) return m_failed = true, false;
  m_entryWritten = m_entryWritten || size > 0;
  if (m_direct) {
    m_dataSize += size;
    return m_output->PutData(data, size) || (m_failed = true, false);
  }
  const auto* bytes = static_cast<const unsigned char*>(data);
  while (size > 0) {
    const unsigned part = static_cast<unsigned>(std::min<std::size_t>(size, 1u << 30));
    if (zipWriteInFileInZip(static_cast<zipFile>(m_handle), bytes, part) != ZIP_OK) {
      return m_failed = true, false;
    }
    bytes += part;
    size -= part;
  }
  return true;
}

std::optional<std::uint64_t> ZipContainer::Reserve(std::size_t size) {
  if (!m_entryOpen || m_failed || m_entryWritten || !m_direct) {
    return m_failed = true, std::nullopt;
  }
  const std::optional<std::uint64_t> at = m_output->Skip(size);
  if (!at) return m_failed = true, std::nullopt;
  m_entryWritten = true;
  m_dataSize += size;
  return at;
}

long long ZipContainer::CopyIn(std::uint64_t at, const platform::ReadableFile& from,
                               std::uint64_t fromOffset, std::size_t size, int* error,
                               bool* readFailed) {
  return platform::CopyFileRange(from, fromOffset, m_output->File(), at, size, error, readFailed);
}

bool ZipContainer::Stamp(platform::FileStamp* stamp) const { return m_output->File().Stamp(stamp); }

bool ZipContainer::EndEntry(std::uint32_t crc32, std::uint64_t uncompressedSize,
                            std::string_view centralExtraFields) {
  if (!m_entryOpen || m_failed) return m_failed = true, false;
  if (!centralExtraFields.empty() && centralExtraFields != m_openCentralExtra) {
    if (centralExtraFields.size() != m_openCentralExtra.size()) return m_failed = true, false;
    m_patches.push_back({m_entries, m_openCentralExtra, std::string(centralExtraFields)});
  }
  m_entryOpen = false;
  if (uncompressedSize >= 0xFFFFFFFFu) m_largeEntries = true;
  // Only minizip's Zip64 fields could hold a size this large.
  if (m_direct && m_dataSize >= 0xFFFFFFFFu) return m_failed = true, false;
  if (zipCloseFileInZipRaw64(static_cast<zipFile>(m_handle), uncompressedSize, crc32) != ZIP_OK) {
    return m_failed = true, false;
  }
  if (m_direct && m_dataSize > 0) {
    // minizip saw none of the data: the compressed size it wrote is 0, here and in the directory.
    unsigned char size[4];
    for (int i = 0; i < 4; ++i) size[i] = static_cast<unsigned char>(m_dataSize >> (8 * i));
    if (!m_output->PutAt(m_localHeader + 18, size, sizeof size)) return m_failed = true, false;
    m_sizes.push_back({m_entries, static_cast<std::uint32_t>(m_dataSize)});
  }
  ++m_entries;
  return true;
}

bool ZipContainer::Close() {
  if (m_handle == nullptr) return false;
  if (m_entryOpen) m_failed = true;
  const std::uint64_t directoryOffset = m_output->End();
  const int result = zipClose(static_cast<zipFile>(m_handle), nullptr);
  m_handle = nullptr;
  if (result != ZIP_OK) m_failed = true;
  if (!m_failed && m_entries >= 0xFFFF && !AddZip64EndRecordIfMissing()) m_failed = true;
  // Entries past 4 GiB into the file, or of 4 GiB and more, get Zip64 fields.
  const bool zip64Entries = m_largeEntries || directoryOffset >= 0xFFFFFFFFu;
  if (!m_failed && !MendDirectory(directoryOffset, zip64Entries)) m_failed = true;
  return !m_failed;
}

// Mends, in one pass over the central directory as minizip wrote it, what minizip cannot be told:
// - it declares every entry with Zip64 fields made by MS-DOS, version 4.5, whatever host it is
//   told: in a package from Linux those entries alone said MS-DOS, and readers took their names
//   and permissions by another host's rules. With fixHost, every record gets this system's host;
// - it takes a central record's extra fields when the entry begins: those of entries ended with
//   others (a digest of data written since, m_patches) are overwritten in place, the same length;
// - it counts an entry's compressed size by the data passed through it: entries whose data went
//   past it (m_sizes) get theirs.
// The directory is mended in memory and written back once.
bool ZipContainer::MendDirectory(std::uint64_t directoryOffset, bool fixHost) {
  const unsigned host = fixHost ? platform::ArchiveVersionMadeBy() >> 8 : 0;
  if (host == 0 && m_patches.empty() && m_sizes.empty()) return true;
  int error = 0;
  platform::WritableFile file =
      platform::WritableFile::Open(m_path, platform::WritableFile::Mode::kUpdate, &error);
  std::uint64_t size = 0;
  if (!file || !file.Size(&size, &error) || size < directoryOffset) return false;
  std::string directory(static_cast<std::size_t>(size - directoryOffset), '\0');
  if (file.ReadAt(directoryOffset, directory.data(), directory.size(), &error) !=
      static_cast<long long>(directory.size())) {
    return false;
  }
  const auto read16 = [&directory](std::size_t at) {
    return static_cast<std::size_t>(static_cast<unsigned char>(directory[at]) |
                                    static_cast<unsigned char>(directory[at + 1]) << 8);
  };
  constexpr std::size_t kRecordSize = 46;
  std::size_t at = 0;
  auto patch = m_patches.begin();
  auto sized = m_sizes.begin();
  for (std::uint64_t entry = 0; entry < m_entries; ++entry) {
    if (directory.size() - at < kRecordSize || directory.compare(at, 4, "PK\x01\x02") != 0) {
      return false;
    }
    // "Version made by": the version in its low byte, the host in its high one.
    if (host != 0) directory[at + 5] = static_cast<char>(host);
    if (sized != m_sizes.end() && entry == sized->entry) {
      if (directory.compare(at + 20, 4, std::string_view("\0\0\0\0", 4)) != 0) return false;
      for (int i = 0; i < 4; ++i)
        directory[at + 20 + i] = static_cast<char>(sized->size >> (8 * i));
      ++sized;
    }
    const std::size_t extraAt = at + kRecordSize + read16(at + 28);
    const std::size_t extraSize = read16(at + 30);
    if (patch != m_patches.end() && entry == patch->entry) {
      // minizip may add a Zip64 field of its own beside the given ones.
      const std::size_t found =
          std::string_view(directory).substr(extraAt, extraSize).find(patch->placeholder);
      if (found == std::string_view::npos) return false;
      directory.replace(extraAt + found, patch->fields.size(), patch->fields);
      ++patch;
    }
    at = extraAt + extraSize + read16(at + 32);
  }
  if (patch != m_patches.end() || sized != m_sizes.end()) return false;
  return file.WriteAt(directoryOffset, directory.data(), directory.size()) == 0 &&
         file.Close() == 0;
}

// The minizip that Debian ships writes 0xFFFF as the entry count of a large archive but no Zip64
// end record holding the real count, which strict readers (Info-ZIP unzip) reject. The end record
// is the last thing in the file (there is no comment), so the Zip64 record and its locator can be
// put in front of it.
bool ZipContainer::AddZip64EndRecordIfMissing() {
  constexpr std::uint64_t kEndSize = 22;
  constexpr std::uint64_t kLocatorSize = 20;
  int error = 0;
  platform::WritableFile file =
      platform::WritableFile::Open(m_path, platform::WritableFile::Mode::kUpdate, &error);
  if (!file) return false;
  std::uint64_t size = 0;
  unsigned char tail[kLocatorSize + kEndSize];
  if (!file.Size(&size, &error) || size < sizeof tail ||
      file.ReadAt(size - sizeof tail, tail, sizeof tail, &error) !=
          static_cast<long long>(sizeof tail)) {
    return false;
  }
  const unsigned char* end = tail + kLocatorSize;
  auto read = [](const unsigned char* at, int bytes) {
    std::uint64_t value = 0;
    for (int i = bytes - 1; i >= 0; --i) value = (value << 8) | at[i];
    return value;
  };
  if (read(end, 4) != 0x06054b50) return false;
  if (read(tail, 4) == 0x07064b50) return file.Close() == 0;  // this minizip wrote it already
  const std::uint64_t directorySize = read(end + 12, 4);
  const std::uint64_t directoryOffset = read(end + 16, 4);
  const std::uint64_t recordOffset = size - kEndSize;
  unsigned char block[56 + kLocatorSize + kEndSize];
  unsigned char* at = block;
  auto put = [&at](std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i, value >>= 8) *at++ = static_cast<unsigned char>(value);
  };
  put(0x06064b50, 4);  // Zip64 end of central directory record
  put(44, 8);
  put(45, 2);
  put(45, 2);
  put(0, 4);
  put(0, 4);
  put(m_entries, 8);
  put(m_entries, 8);
  put(directorySize, 8);
  put(directoryOffset, 8);
  put(0x07064b50, 4);  // its locator
  put(0, 4);
  put(recordOffset, 8);
  put(1, 4);
  std::memcpy(at, end, kEndSize);
  const bool written = file.WriteAt(recordOffset, block, sizeof block) == 0;
  return file.Close() == 0 && written;
}

}  // namespace zip
