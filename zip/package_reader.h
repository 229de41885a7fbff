// ReadPackage: reads a ZIP package as the host's unpacker will, trusting nothing in it: every
// offset, size and count is checked against the bytes before it is used, and every entry's data is
// inflated through and held against its CRC-32 and sizes. Whatever would make two unpackers read
// the package differently is a finding too: a local header or data descriptor that disagrees with
// its central record, a Unicode Path field, signs of encryption, bytes no entry owns, an end
// record whose comment does not end with the file. Depends on zlib and the C++ library only, so
// that it can be fuzzed on its own.
#ifndef FERROBOX_ZIP_PACKAGE_READER_H_
#define FERROBOX_ZIP_PACKAGE_READER_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zip {

// How much of each entry's content is kept for the checks that look at first bytes; of the first
// entry, the descriptor, up to kPackageDescriptorBytes.
inline constexpr std::size_t kPackageStartBytes = 8192;
inline constexpr std::size_t kPackageDescriptorBytes = 1u << 20;

struct PackageEntry {
  std::string name;  // as stored (UTF-8 when utf8Name, else the bytes as they are)
  bool utf8Name = false;
  int hostSystem = 0;       // the high byte of "version made by": 0 MS-DOS, 3 Unix, ...
  std::uint32_t flags = 0;  // the general-purpose bits the central directory declares
  int method = 0;
  std::uint32_t dosTime = 0;  // the DOS date in the high half, the DOS time in the low one
  std::uint32_t crc = 0;      // as the central directory declares it
  std::uint64_t compressedSize = 0;
  std::uint64_t size = 0;
  std::uint64_t localOffset = 0;
  std::string centralExtra;  // the central directory's extra fields, as stored
  // The UTF-8 name of the central record's Info-ZIP Unicode Path field (0x7075), which unzip,
  // 7-Zip and bsdtar take instead of name; a finding says so wherever it differs from name.
  std::optional<std::string> unicodePath;
  std::string start;   // the first bytes of the content (see above; less when unreadable)
  bool sound = false;  // the data was read through and matches its CRC-32 and sizes
};

struct PackageReading {
  std::vector<PackageEntry> entries;  // in central-directory order
  std::vector<std::string> findings;  // what is wrong, one sentence each; empty when sound
  std::uint64_t directoryOffset = 0;  // where the central directory starts, once known
};

// Reads the archive held in bytes. Never reads outside them; memory grows with the number of
// entries (which cannot exceed what the central directory's size allows) and stays otherwise
// fixed; inflating stops at an entry's declared size, so a bomb costs no more than its claim.
// With content, each entry's content is handed to it as it is inflated (the entry's index in
// central-directory order, then the next bytes), in order, on this thread; an entry that cannot
// be read may stop part way.
using ContentSink =
    std::function<void(std::size_t entry, const std::uint8_t* bytes, std::size_t size)>;
PackageReading ReadPackage(std::string_view bytes, const ContentSink& content = {});

// Reads only the end records and the central directory, from tail: the last tail.size() bytes of
// an archive of archiveSize bytes. No entry's data is read (none is sound). When the directory
// starts before the tail, entries is empty and directoryOffset says where to start reading.
PackageReading ReadPackageDirectory(std::string_view tail, std::uint64_t archiveSize);

// The data of the first extra field with the given id among extra (fields as stored: id, length,
// data); nullopt when there is none before the fields end or run past their end.
std::optional<std::string_view> FindExtraField(std::string_view extra, std::uint32_t id);

// An entry name as findings show it: in double quotes, with control characters, '"' and '\\'
// written as \xNN escapes.
std::string QuotedEntryName(std::string_view name);

}  // namespace zip

#endif  // FERROBOX_ZIP_PACKAGE_READER_H_
