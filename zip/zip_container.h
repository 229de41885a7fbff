// ZipContainer: the ZIP file structure (local headers, central directory, end records, Zip64
// where sizes or counts need it), written through minizip. Entry data arrives already encoded
// (raw deflate or stored bytes) with its CRC-32 and uncompressed size.
#ifndef FERROBOX_ZIP_ZIP_CONTAINER_H_
#define FERROBOX_ZIP_ZIP_CONTAINER_H_

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_io.h"

namespace zip {

class BufferedOutput;

enum class ZipMethod : int { kStored = 0, kDeflated = 8 };

struct ZipEntryHeader {
  std::string name;       // as stored: '/' separators, UTF-8 or ASCII
  bool utf8Name = false;  // sets general-purpose bit 11
  ZipMethod method = ZipMethod::kDeflated;
  std::time_t modified = 0;    // stored as a DOS date and time, local unless universalTime
  bool universalTime = false;  // the date and time of UTC, which no time zone changes
  bool zip64 = false;          // reserve Zip64 sizes in the local header (entries of 4 GiB or more)
  // Extra fields, written alike in the local header and the central directory (at most 64 KiB):
  // Info-ZIP reads the local name of an entry from a DOS host as a code page's, and reports a
  // mismatch, when only the central record has extra fields.
  std::string extraFields;
  // The central record's extra fields when they are not extraFields (empty: the same).
  std::string centralExtraFields;
};

// The DOS date (high half) and time (low half) that BeginEntry stores for header.modified.
std::uint32_t DosDateTime(const ZipEntryHeader& header);

// Not thread-safe: one thread at a time. Every call after a failure keeps failing, so a caller
// may check only the result of Close.
class ZipContainer {
 public:
  // Creates or truncates the file at path. nullptr when it cannot be opened for writing.
  static std::unique_ptr<ZipContainer> Create(std::u16string_view path);
  ~ZipContainer();  // abandons the archive when Close was not called
  ZipContainer(const ZipContainer&) = delete;
  ZipContainer& operator=(const ZipContainer&) = delete;

  // Starts an entry; its encoded data follows through Write. false on failure.
  bool BeginEntry(const ZipEntryHeader& header);
  bool Write(const void* data, std::size_t size);
  // Instead of Write, for the whole of an entry's data, right after BeginEntry: leaves size bytes
  // for CopyIn to fill. Their offset in the file; nullopt on failure.
  std::optional<std::uint64_t> Reserve(std::size_t size);
  // Copies size bytes at fromOffset of from into a range that Reserve left, at at. Any thread, any
  // number at once for distinct ranges, until Close or Abandon; the caller makes sure each ends
  // first. The count copied (short at from's end), or -1 as platform::CopyFileRange.
  long long CopyIn(std::uint64_t at, const platform::ReadableFile& from, std::uint64_t fromOffset,
                   std::size_t size, int* error, bool* readFailed);
  // The stamp of the file as created; false when the system cannot tell.
  bool Stamp(platform::FileStamp* stamp) const;
  // Ends the current entry with the CRC-32 and length of its original bytes. A non-empty
  // centralExtraFields replaces the central record's extra fields given to BeginEntry, for what
  // is known only at the end (a digest); it must be as long as those.
  bool EndEntry(std::uint32_t crc32, std::uint64_t uncompressedSize,
                std::string_view centralExtraFields = {});

  // Writes the central directory and end records and closes the file. true on success, and
  // only when every earlier call succeeded too.
  bool Close();

  // Closes the file as it is, without a central directory (a partial file no reader takes for
  // complete). Every later call fails.
  void Abandon();

  bool Failed() const { return m_failed; }
  // Why the archive failed: the system's error number of the write that failed
  // (platform::kErrorInputOutput when no call to the system failed); 0 while nothing failed.
  int Error() const;

 private:
  ZipContainer(void* handle, std::u16string path, std::unique_ptr<BufferedOutput> output);
  bool AddZip64EndRecordIfMissing();
  bool MendDirectory(std::uint64_t directoryOffset, bool fixHost);

  struct CentralPatch {
    std::uint64_t entry;      // its index
    std::string placeholder;  // the extra fields as begun
    std::string fields;       // as ended
  };

  void* m_handle;  // minizip's zipFile; null once closed
  std::u16string m_path;
  std::unique_ptr<BufferedOutput> m_output;  // the file behind m_handle; outlives it
  std::uint64_t m_entries = 0;
  bool m_largeEntries = false;  // one of 4 GiB or more
  bool m_failed = false;
  bool m_entryOpen = false;
  bool m_entryWritten = false;  // the open entry has data
  bool m_direct = false;        // its data goes past minizip (m_sizes)
  std::uint64_t m_localHeader = 0;
  std::uint64_t m_dataSize = 0;
  struct SizePatch {
    std::uint64_t entry;  // its index
    std::uint32_t size;   // compressed, for the central record
  };
  std::vector<SizePatch> m_sizes;
  std::string m_openCentralExtra;  // of the open entry
  std::vector<CentralPatch> m_patches;
};

}  // namespace zip

#endif  // FERROBOX_ZIP_ZIP_CONTAINER_H_
