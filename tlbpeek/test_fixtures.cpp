/*
 * Loads whole sample files into memory for tests, from a directory fixed at compile time.
 */
#include "tlbpeek/test_fixtures.h"

#include <fstream>
#include <iterator>

namespace tlbpeek {

std::string FixturePath(const std::string& relative) {
  return std::string(TLBPEEK_TESTDATA) + "/" + relative;
}

std::vector<std::uint8_t> ReadFixture(const std::string& relative) {
  std::ifstream stream(FixturePath(relative), std::ios::binary);
  // An unopened file gives end-of-stream at once, hence the empty vector.
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(stream),
                                   std::istreambuf_iterator<char>());
}

}  // namespace tlbpeek
