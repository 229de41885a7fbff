// zip_pack [--threads N] [--budget-mb N] [--whole-mb N] [--tasks 1] [--scan 1] FOLDER ARCHIVE:
// packs every
// file below FOLDER (depth first, directory order) with the project's ZipWriter, under a top-level
// folder named after FOLDER, and prints the entry count (with --tasks 1, also the longest of the
// writer's tasks and their sum, in seconds). The benchmark uses it to time the writer on its own,
// next to the complete ferrobox-cli; the options try the writer's levers one by one. --scan 1
// scans every file's content for credentials as pack does (the cost of that scan), and prints
// how many it found.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

#include "catalogue/secret_scan.h"
#include "platform/text.h"
#include "zip/zip_writer.h"

namespace {

std::u16string Wide(const std::string& utf8) { return platform::Utf8ToUtf16(utf8); }

std::atomic<std::size_t> g_found{0};

class ScanObserver final : public zip::EntryObserver {
 public:
  void Data(const std::uint8_t* data, std::size_t size) override { m_scanner.Feed(data, size); }
  void Restart() override { m_scanner.Reset(); }
  void End() override {
    m_scanner.Finish();
    g_found += m_scanner.Findings().size();
  }

 private:
  catalogue::SecretScanner m_scanner;
};

}  // namespace

int main(int argc, char** argv) {
  zip::ZipWriterOptions options;
  bool tasks = false;
  int next = 1;
  for (; next + 1 < argc && std::string(argv[next]).rfind("--", 0) == 0; next += 2) {
    const std::string option = argv[next];
    const unsigned long value = std::stoul(argv[next + 1]);
    if (option == "--threads") {
      options.threads = static_cast<unsigned>(value);
    } else if (option == "--budget-mb") {
      options.memoryBudget = value << 20;
    } else if (option == "--whole-mb") {
      options.wholeFileLimit = value << 20;
    } else if (option == "--tasks") {
      tasks = value != 0;
    } else if (option == "--scan") {
      if (value != 0) {
        options.observeEntry = [](std::u16string_view) -> std::shared_ptr<zip::EntryObserver> {
          return std::make_shared<ScanObserver>();
        };
      }
    } else {
      next = argc;
    }
  }
  if (argc - next != 2) {
    std::fprintf(
        stderr,
        "usage: zip_pack [--threads N] [--budget-mb N] [--whole-mb N] [--tasks 1] [--scan 1] "
        "FOLDER ARCHIVE\n");
    return 2;
  }
  argv += next - 1;
  namespace fs = std::filesystem;
  const fs::path folder = fs::path(argv[1]).lexically_normal();
  const std::string prefix =
      (folder.has_filename() ? folder.filename() : folder.parent_path().filename()).string();
  std::mutex taskMutex;
  double taskSum = 0, taskLongest = 0;
  if (tasks) {
    options.taskTimer = [&](double seconds) {
      std::lock_guard lock(taskMutex);
      taskSum += seconds;
      taskLongest = std::max(taskLongest, seconds);
    };
  }
  auto writer = zip::ZipWriter::Create(Wide(argv[2]), options);
  if (!writer) {
    std::fprintf(stderr, "cannot create %s\n", argv[2]);
    return 1;
  }
  std::size_t entries = 0;
  for (const auto& item : fs::recursive_directory_iterator(folder)) {
    if (!item.is_regular_file()) continue;
    // A plain prefix cut: fs::relative resolves links and costs more than packing a small file.
    std::string relative = item.path().string().substr(folder.string().size() + 1);
    for (char& c : relative) {
      if (c == '/') c = '\\';
    }
    if (writer->AddEntry(Wide(prefix + "\\" + relative), Wide(item.path().string())).ok()) {
      ++entries;
    }
  }
  if (!writer->Close().ok()) {
    std::fprintf(stderr, "writing %s failed\n", argv[2]);
    return 1;
  }
  std::printf("%zu entries\n", entries);
  if (options.observeEntry) std::printf("%zu credentials found\n", g_found.load());
  if (tasks) std::printf("tasks longest %.4f sum %.4f\n", taskLongest, taskSum);
  return 0;
}
