// Reads a package back through Python's zipfile module (tests/support/zip_listing.py).
#ifndef FERROBOX_TESTS_SUPPORT_ZIP_LISTING_H_
#define FERROBOX_TESTS_SUPPORT_ZIP_LISTING_H_

#include <cstdio>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

struct ListedEntry {
  std::string name;
  bool utf8Flag = false;
  int method = 0;
  std::string content;
};

// The entries in archive order, or nothing when the reader rejects the archive.
inline std::optional<std::vector<ListedEntry>> ListZip(const std::filesystem::path& archive) {
  const std::string command = std::string(FERROBOX_PYTHON " '") + FERROBOX_SOURCE_DIR +
                              "/tests/support/zip_listing.py' '" + archive.string() + "'";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return std::nullopt;
  std::string output;
  char buffer[65536];
  while (std::size_t n = fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
  if (pclose(pipe) != 0) return std::nullopt;
  std::vector<ListedEntry> entries;
  std::istringstream lines(output);
  std::string line;
  while (std::getline(lines, line)) {
    ListedEntry entry;
    std::istringstream fields(line);
    std::string flag, method, hex;
    std::getline(fields, entry.name, '\t');
    std::getline(fields, flag, '\t');
    std::getline(fields, method, '\t');
    std::getline(fields, hex, '\t');
    entry.utf8Flag = flag == "1";
    entry.method = std::stoi(method);
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
      entry.content += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    }
    entries.push_back(entry);
  }
  return entries;
}

inline std::vector<std::string> Names(const std::vector<ListedEntry>& entries) {
  std::vector<std::string> names;
  for (const auto& entry : entries) names.push_back(entry.name);
  return names;
}

#endif  // FERROBOX_TESTS_SUPPORT_ZIP_LISTING_H_
