// deflate_ceiling [--threads N] [--level L] FOLDER: reads every file below FOLDER into memory, then
// deflates each one whole with libdeflate on N threads (default: one per processor) and prints
// "seconds S input I output O" for the deflating alone. No writer can pack the folder faster
// with that level on that many cores than this: the benchmark's ceiling.
#include <libdeflate.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

int main(int argc, char** argv) {
  unsigned threads = std::max(1u, std::thread::hardware_concurrency());
  int level = 6;
  int next = 1;
  for (; next + 1 < argc && std::string(argv[next]).rfind("--", 0) == 0; next += 2) {
    const std::string option = argv[next];
    if (option == "--threads") {
      threads = static_cast<unsigned>(std::stoul(argv[next + 1]));
    } else if (option == "--level") {
      level = std::stoi(argv[next + 1]);
    } else {
      next = argc;
    }
  }
  if (argc - next != 1) {
    std::fprintf(stderr, "usage: deflate_ceiling [--threads N] [--level L] FOLDER\n");
    return 2;
  }
  std::vector<std::string> files;
  std::size_t input = 0;
  for (const auto& item : std::filesystem::recursive_directory_iterator(argv[next])) {
    if (!item.is_regular_file()) continue;
    std::ifstream stream(item.path(), std::ios::binary);
    files.emplace_back(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
    input += files.back().size();
  }
  std::atomic<std::size_t> nextFile{0};
  std::atomic<std::size_t> output{0};
  const auto start = std::chrono::steady_clock::now();
  std::vector<std::thread> workers;
  for (unsigned i = 0; i < threads; ++i) {
    workers.emplace_back([&] {
      libdeflate_compressor* compressor = libdeflate_alloc_compressor(level);
      std::vector<char> buffer;
      for (std::size_t file = nextFile++; file < files.size(); file = nextFile++) {
        const std::string& data = files[file];
        buffer.resize(libdeflate_deflate_compress_bound(compressor, data.size()));
        const std::size_t size = libdeflate_deflate_compress(compressor, data.data(), data.size(),
                                                             buffer.data(), buffer.size());
        output += size == 0 || size >= data.size() ? data.size() : size;
      }
      libdeflate_free_compressor(compressor);
    });
  }
  for (std::thread& worker : workers) worker.join();
  const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
  std::printf("seconds %.3f input %zu output %zu\n", seconds.count(), input, output.load());
  return 0;
}
