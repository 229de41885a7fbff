/*
 * Lists, tests and writes ZIP archives by running Python and Info-ZIP's unzip through the shell.
 * ListZip has a helper script print one line of tab-separated fields per entry and parses these
 * into ListedEntry records, while SecondReaderAccepts and WriteZip need only the command's status.
 * All three go through RunCommand and take any status but 0 as failure.
 */
#include "tests/support/zip_listing.h"

#include <cstdio>
#include <sstream>

namespace test_support {
namespace {

// Makes one shell word of the text. An apostrophe ends the quoted string, is added escaped, and a
// new string opens, so it's becomes 'it'\''s'.
std::string Quoted(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// Runs a shell command and returns what it wrote to standard output; *status gets its exit
// status (-1 when it could not be started).
std::string RunCommand(const std::string& command, int* status) {
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) {
    *status = -1;
    return {};
  }
  std::string output;
  char buffer[65536];
  while (std::size_t count = fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, count);
  *status = pclose(pipe);
  return output;
}

}  // namespace

std::optional<std::vector<ListedEntry>> ListZip(const std::filesystem::path& archive, ZipRead read,
                                                std::string* error) {
  const char* option = read == ZipRead::kDirectory ? " --directory"
                       : read == ZipRead::kCheck   ? " --no-content"
                                                   : "";
  const std::string command = std::string(FERROBOX_PYTHON " '") + FERROBOX_SOURCE_DIR +
                              "/tests/support/zip_listing.py' '" + archive.string() + "'" + option;
  int status = 0;
  const std::string output = RunCommand(command, &status);
  // Standard error is not captured here, so *error holds only what the script printed to standard
  // output, at most 2000 characters.
  if (status != 0) {
    if (error != nullptr) *error = output.substr(0, 2000);
    return std::nullopt;
  }
  std::vector<ListedEntry> entries;
  std::istringstream lines(output);
  std::string line;
  while (std::getline(lines, line)) {
    std::vector<std::string> fields;
    for (std::size_t start = 0;;) {
      const std::size_t tab = line.find('\t', start);
      // When no tab is left, the count runs past the end and substr takes the rest. A trailing tab
      // thus yields an empty last field, which keeps the count at nine for an entry without
      // content.
      fields.push_back(line.substr(start, tab - start));
      if (tab == std::string::npos) break;
      start = tab + 1;
    }
    if (fields.size() != 9) {
      if (error != nullptr) *error = "unexpected line: " + line;
      return std::nullopt;
    }
    ListedEntry entry;
    entry.name = fields[0];
    entry.flags = static_cast<unsigned>(std::stoul(fields[1]));
    entry.utf8Flag = (entry.flags & 0x800) != 0;
    entry.method = std::stoi(fields[2]);
    entry.size = std::stoull(fields[3]);
    entry.crc = static_cast<std::uint32_t>(std::stoul(fields[4]));
    entry.date = fields[5];
    entry.system = std::stoi(fields[6]);
    entry.mode = fields[7];
    const std::string& hex = fields[8];
    // Two hex digits make one byte, so "6869" gives "hi". Comparing i + 1 with the size avoids
    // subtracting from an empty string's 0, which would wrap.
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
      entry.content += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    }
    entries.push_back(std::move(entry));
  }
  return entries;
}

std::vector<std::string> Names(const std::vector<ListedEntry>& entries) {
  std::vector<std::string> names;
  for (const ListedEntry& entry : entries) names.push_back(entry.name);
  return names;
}

bool SecondReaderAccepts(const std::filesystem::path& archive) {
  int status = 0;
  // -t tests the entries without extracting them and -qq silences the report. Even unzip's warning
  // status of 1 fails the check.
  RunCommand("unzip -tqq " + Quoted(archive.string()) + " 2>&1", &status);
  return status == 0;
}

bool WriteZip(const std::filesystem::path& archive,
              const std::vector<std::pair<std::string, std::string>>& entries) {
  // With the arguments archive, n1, c1, n2, c2, the slice from 2 picks the names and the slice
  // from 3 the contents, and zip pairs them in order. The shell sees the script in double quotes,
  // so its own strings use single ones.
  std::string command = std::string(FERROBOX_PYTHON) +
                        " -c \"import sys, zipfile\n"
                        "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:\n"
                        "  for name, content in zip(sys.argv[2::2], sys.argv[3::2]):\n"
                        "    z.writestr(name, content)\" " +
                        Quoted(archive.string());
  for (const auto& [name, content] : entries) command += " " + Quoted(name) + " " + Quoted(content);
  int status = 0;
  RunCommand(command + " 2>&1", &status);
  return status == 0;
}

}  // namespace test_support
