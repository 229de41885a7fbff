// Times the component reader that ferrobox-cli check runs over every file of a package:
// component_read FILE... prints, per file, what it is and the best time of repeated reads.
// A file that is no image must cost its first bytes only, whatever its length.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include "tlbpeek/component_reader.h"

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    std::ifstream stream(argv[i], std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(stream)),
                                    std::istreambuf_iterator<char>());
    double best = 1e30;
    int kind = 0;
    // At least five reads, and about a tenth of a second of them.
    double spent = 0;
    for (int round = 0; round < 5 || (spent < 0.1 && round < 100000); ++round) {
      auto start = std::chrono::steady_clock::now();
      tlbpeek::ComponentFacts facts = tlbpeek::ReadComponent(bytes);
      std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
      kind = static_cast<int>(facts.kind);
      best = std::min(best, took.count());
      spent += took.count();
    }
    std::printf("%-50s %10zu bytes  kind %d  %10.3f us\n", argv[i], bytes.size(), kind, best * 1e6);
  }
  return 0;
}
