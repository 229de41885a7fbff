// Reads a package back through an independent reader (Python's zipfile module, driven by
// tests/support/zip_listing.py).
#ifndef FERROBOX_TESTS_SUPPORT_ZIP_LISTING_H_
#define FERROBOX_TESTS_SUPPORT_ZIP_LISTING_H_

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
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

// Runs a shell command and returns what it wrote to standard output; *status gets its exit
// status (-1 when it could not be started).
std::string RunCommand(const std::string& command, int* status);

}  // namespace test_support

#endif  // FERROBOX_TESTS_SUPPORT_ZIP_LISTING_H_
