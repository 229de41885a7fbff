// EarlierPackage: the entries of a package written before with the same encoder settings, whose
// compressed data a new archive may take as it is instead of compressing the same bytes again.
#ifndef FERROBOX_ZIP_EARLIER_PACKAGE_H_
#define FERROBOX_ZIP_EARLIER_PACKAGE_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/file_io.h"
#include "platform/sha256.h"
#include "zip/crc_read.h"

namespace zip {

struct EarlierEntry {
  int method = 0;  // 0 stored, 8 deflated
  std::uint32_t dosTime = 0;
  std::uint32_t crc = 0;
  std::uint64_t compressedSize = 0;
  std::uint64_t size = 0;
  std::uint64_t localOffset = 0;
  platform::Sha256Digest digest{};  // from the settings field (settings_field.h)
};

// Where CheckData found an entry's data, and the data's CRC-32, by which CopyData notices a
// package changed since.
struct CheckedData {
  std::uint64_t offset = 0;
  std::uint32_t crc = 0;
};

// Read-only once opened: Find, CheckData and CopyData may be called from any thread at once.
class EarlierPackage {
 public:
  EarlierPackage() = default;  // holds nothing

  // Reads the central directory of the file at location and keeps the entries whose central
  // settings field is marker lengthened by a digest (FindDigest): entries written by a writer
  // of these settings. Holds nothing when the file is missing, unreadable, not a ZIP archive,
  // damaged in its directory, or names an entry twice: what cannot be trusted is compressed
  // afresh, never reported.
  static EarlierPackage Open(const platform::FileLocation& location, std::string_view marker);

  bool IsEmpty() const { return m_entries.empty(); }

  // The entry stored under name (as stored: '/' separators); nullptr when there is none.
  const EarlierEntry* Find(std::string_view name) const;

  // Checks the entry's data (entry.compressedSize bytes) against its digest, given content: the
  // file's bytes (which the caller has added to it) that the data is to stand for. It reads the
  // data piece by piece through scratch (kCrcPiece bytes), after checking that its local header
  // is where the directory says and names it. Where the data is, and its CRC-32, on success,
  // when data of at most kCrcPiece bytes is also left in scratch; nullopt on any doubt, for a
  // content other than the entry's among them. content is finished either way.
  std::optional<CheckedData> CheckData(const EarlierEntry& entry, std::string_view name,
                                       std::uint8_t* scratch, platform::Sha256& content) const;

  // CheckData's halves, for callers that hash the content and the data on threads of their own.
  // ReadData checks the local header and hashes the data with data (reset first): where the data
  // is, and its CRC-32, with its digest in *digest; nullopt when the header is not as it should
  // be or the data cannot be read whole. Proves tells whether the digests prove the entry.
  std::optional<CheckedData> ReadData(const EarlierEntry& entry, std::string_view name,
                                      std::uint8_t* scratch, platform::Sha256& data,
                                      platform::Sha256Digest* digest) const;
  static bool Proves(const EarlierEntry& entry, const platform::Sha256Digest& content,
                     const platform::Sha256Digest& data);

  // Hands the entry's data, found by CheckData, to sink (when there is one) piece by piece
  // through scratch (kCrcPiece bytes). true when all of it was read, sink took every piece, and
  // the data still has the CRC-32 that CheckData found: false tells of a read error or a package
  // changed since, after sink may have taken some of it.
  bool CopyData(const EarlierEntry& entry, const CheckedData& data, std::uint8_t* scratch,
                const PieceSink& sink) const;

  // Whether data found by CheckData may be copied straight from File(), unchecked, with Unchanged
  // called once the copies are done: the package was stamped as it was opened, and it had not
  // changed since before written, the stamp of a file made just before this package was opened.
  // A change in the same tick of the system's clock would keep the stamp; earlier ones cannot.
  bool MayCopyUnchecked(const platform::FileStamp& written) const {
    return m_stamped && m_stamp.changed < written.changed;
  }
  const platform::ReadableFile& File() const { return m_file; }
  // true when the package still has the stamp it had when opened: nothing was written into it.
  bool Unchanged() const;

 private:
  platform::ReadableFile m_file;
  bool m_stamped = false;
  platform::FileStamp m_stamp;       // as opened, before its directory was read
  std::size_t m_localExtraSize = 0;  // of the local headers as this writer makes them: the marker
  std::unordered_map<std::string, EarlierEntry> m_entries;
};

}  // namespace zip

#endif  // FERROBOX_ZIP_EARLIER_PACKAGE_H_
