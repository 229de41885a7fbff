// ZIP archives read and written by implementations independent of the writer under test: Python's
// zipfile (driven by tests/support/zip_listing.py) and Info-ZIP where they run, minizip's reader
// and writer under Windows, where no Linux program can be started.
#ifndef FERROBOX_TESTS_SUPPORT_ZIP_LISTING_H_
#define FERROBOX_TESTS_SUPPORT_ZIP_LISTING_H_

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace test_support {

struct ListedEntry {
  std::string name;  // UTF-8 when the entry says so, else as the reader decodes it
  unsigned flags = 0;
  bool utf8Flag = false;  // general-purpose bit 11
  int method = 0;
  std::uint64_t size = 0;
  std::uint32_t crc = 0;  // of the content read back; the stored one with kDirectory
  std::string date;       // YYYY-MM-DDThh:mm:ss
  int system = 0;         // host in "version made by"
  std::string mode;       // Unix mode from the external attributes, octal
  std::string content;    // with kContent only
};

enum class ZipRead {
  kContent,    // read and check every entry, keep the contents
  kCheck,      // read and check every entry, keep no contents (large archives)
  kDirectory,  // read only the central directory
};

// The entries in archive order, or nothing when the reader rejects the archive (its reason then
// goes to *error when given).
std::optional<std::vector<ListedEntry>> ListZip(const std::filesystem::path& archive,
                                                ZipRead read = ZipRead::kContent,
                                                std::string* error = nullptr);

std::vector<std::string> Names(const std::vector<ListedEntry>& entries);

// True when a second reader (Info-ZIP's unzip where it runs) tests the whole archive as sound.
bool SecondReaderAccepts(const std::filesystem::path& archive);

// Writes a deflated archive holding the entries (UTF-8 names, contents) in order.
bool WriteZip(const std::filesystem::path& archive,
              const std::vector<std::pair<std::string, std::string>>& entries);

}  // namespace test_support

#endif  // FERROBOX_TESTS_SUPPORT_ZIP_LISTING_H_
