/*
 * Runs Python and Info-ZIP's unzip as shell commands to list, write and test ZIP archives. Run
 * collects a command's output and success, and ListZip turns that output into entries, accepting
 * it only once a closing "ok" line is seen. Otherwise the collected text, error messages included,
 * becomes the reason for the rejection.
 */
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "tests/support/temp_tree.h"
#include "tests/support/zip_listing.h"

namespace {

// Closes, escapes and reopens the quotes around an apostrophe, so a'b reaches the command
// unchanged as one argument.
std::string Quoted(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// Runs a shell command; its output (standard error included) and whether it succeeded.
bool Run(const std::string& command, std::string* output) {
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return false;
  char buffer[65536];
  while (std::size_t count = std::fread(buffer, 1, sizeof buffer, pipe)) {
    output->append(buffer, count);
  }
  // A command that starts but exits with an error also gives false, with its messages left in
  // *output.
  return pclose(pipe) == 0;
}

}  // namespace

std::optional<std::vector<ListedEntry>> ListZip(const std::filesystem::path& archive,
                                                bool directoryOnly, std::string* why) {
  std::string output;
  const bool ran =
      Run(std::string(FERROBOX_PYTHON) + " " +
              Quoted(std::string(FERROBOX_SOURCE_DIR) + "/tests/support/zip_listing.py") + " " +
              Quoted(archive.string()) + (directoryOnly ? " --directory" : ""),
          &output);
  std::vector<ListedEntry> entries;
  std::istringstream lines(output);
  std::string line;
  bool complete = false;
  while (ran && std::getline(lines, line)) {
    // A listing cut short lacks this line, so its entries are not returned.
    if (line == "ok") {
      complete = true;
      break;
    }
    ListedEntry entry;
    std::istringstream fields(line);
    std::string hex;
    // Only a tab ends the name, so spaces in it survive; the fields after it are split at
    // whitespace.
    std::getline(fields, entry.name, '\t');
    fields >> entry.flags >> entry.method >> entry.size >> entry.crc >> entry.date >>
        entry.system >> entry.mode;
    // Tested before the hex field is read, since that field is missing for an entry without
    // content and would set the fail bit too.
    if (!fields) break;
    fields >> hex;
    entry.utf8Flag = (entry.flags & 0x800) != 0;
    // Each pair of digits is one byte: "4f4b" gives "OK".
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
      entry.content += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    }
    entries.push_back(std::move(entry));
  }
  if (!complete) {
    if (why) *why = output;
    return std::nullopt;
  }
  return entries;
}

bool SecondReaderAccepts(const std::filesystem::path& archive) {
  std::string output;
  return Run("unzip -tqq " + Quoted(archive.string()), &output);
}

bool WriteZip(const std::filesystem::path& archive,
              const std::vector<std::pair<std::string, std::string>>& entries) {
  // Names and contents alternate after the archive path, so the script's two stepped slices take
  // one kind each.
  std::string command = std::string(FERROBOX_PYTHON) +
                        " -c \"import sys, zipfile\n"
                        "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:\n"
                        "  for name, content in zip(sys.argv[2::2], sys.argv[3::2]):\n"
                        "    z.writestr(name, content)\" " +
                        Quoted(archive.string());
  for (const auto& [name, content] : entries) command += " " + Quoted(name) + " " + Quoted(content);
  std::string output;
  return Run(command, &output);
}
