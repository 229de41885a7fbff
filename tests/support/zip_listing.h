// ZIP archives read and written by implementations independent of the writer under test: Python's
// zipfile and Info-ZIP where they run, minizip's reader and writer under Windows.
#ifndef FERROBOX_TESTS_SUPPORT_ZIP_LISTING_H_
#define FERROBOX_TESTS_SUPPORT_ZIP_LISTING_H_

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

struct ListedEntry {
  std::string name;  // as stored; Python decodes a name without the UTF-8 flag as code page 437
  bool utf8Flag = false;
  unsigned flags = 0;  // general purpose
  int method = 0;
  std::uint64_t size = 0;
  std::uint32_t crc =
      0;             // of the content read back; the stored one when only the directory is read
  std::string date;  // YYYY-MM-DDThh:mm:ss
  int system = 0;    // host in "version made by"
  std::string mode;  // Unix mode from the external attributes, octal
  std::string content;
};

// The entries in central-directory order, or nothing (the reader's words in *why when given) when
// the reader rejects the archive or an entry fails its CRC check. directoryOnly reads the central
// directory alone and leaves the contents empty.
std::optional<std::vector<ListedEntry>> ListZip(const std::filesystem::path& archive,
                                                bool directoryOnly = false,
                                                std::string* why = nullptr);

// True when a second reader (Info-ZIP's unzip where it runs) tests the whole archive as sound.
bool SecondReaderAccepts(const std::filesystem::path& archive);

// Writes a deflated archive holding the entries (UTF-8 names, contents) in order.
bool WriteZip(const std::filesystem::path& archive,
              const std::vector<std::pair<std::string, std::string>>& entries);

inline std::vector<std::string> Names(const std::vector<ListedEntry>& entries) {
  std::vector<std::string> names;
  for (const auto& entry : entries) names.push_back(entry.name);
  return names;
}

#endif  // FERROBOX_TESTS_SUPPORT_ZIP_LISTING_H_
