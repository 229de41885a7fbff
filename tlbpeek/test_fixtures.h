// Access to the committed sample files under testdata/, for the tests only.
#ifndef TLBPEEK_TEST_FIXTURES_H_
#define TLBPEEK_TEST_FIXTURES_H_

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace tlbpeek {

// The absolute path of `relative` inside testdata/.
std::string FixturePath(const std::string& relative);

// The bytes of a fixture; an empty vector when it cannot be read.
std::vector<std::uint8_t> ReadFixture(const std::string& relative);

// Little-endian access for tests that corrupt fixtures in place.
inline std::uint32_t GetU32(const std::vector<std::uint8_t>& bytes, std::size_t offset) {
  std::uint32_t value = 0;
  std::memcpy(&value, bytes.data() + offset, 4);
  return value;
}
inline std::uint16_t GetU16(const std::vector<std::uint8_t>& bytes, std::size_t offset) {
  std::uint16_t value = 0;
  std::memcpy(&value, bytes.data() + offset, 2);
  return value;
}
inline void PutU32(std::vector<std::uint8_t>& bytes, std::size_t offset, std::uint32_t value) {
  std::memcpy(bytes.data() + offset, &value, 4);
}
inline void PutU16(std::vector<std::uint8_t>& bytes, std::size_t offset, std::uint16_t value) {
  std::memcpy(bytes.data() + offset, &value, 2);
}

}  // namespace tlbpeek

#endif  // TLBPEEK_TEST_FIXTURES_H_
