// What the ZIP writer's tests share: an independent reader of the archives and the sources.
#ifndef FERROBOX_ZIP_ZIP_WRITER_TEST_SUPPORT_H_
#define FERROBOX_ZIP_ZIP_WRITER_TEST_SUPPORT_H_

#include <libdeflate.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "platform/status.h"
#include "platform/text.h"
#include "tests/support/temp_tree.h"
#include "tests/support/zip_listing.h"

namespace zip {

namespace fs = std::filesystem;

using ReadEntry = test_support::ListedEntry;
using platform::Status;
using test_support::SecondReaderAccepts;
using test_support::TempTree;
using test_support::Utf8;
using test_support::Utf8Path;

// A status as its code's number, the system's error and the path, for comparing and for messages.
inline std::string Describe(const Status& status) {
  return "code " + std::to_string(static_cast<int>(status.code())) + ", error " +
         std::to_string(status.SystemError()) + ", path \"" + platform::Utf16ToUtf8(status.Path()) +
         "\"";
}

// Passes when status is ok, and otherwise says what it is.
inline ::testing::AssertionResult Ok(const Status& status) {
  if (status.ok()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << Describe(status);
}

// What an independent reader finds in the archive, every entry read and checked (or only the
// central directory); empty with *ok false when it could not read it all.
inline std::vector<ReadEntry> ReadBack(const fs::path& archive, bool* ok,
                                       test_support::ZipRead read = test_support::ZipRead::kCheck) {
  std::string why;
  std::optional<std::vector<ReadEntry>> entries = test_support::ListZip(archive, read, &why);
  *ok = entries.has_value();
  if (!*ok) ADD_FAILURE() << "reader said: " << why.substr(0, 2000);
  return entries ? *entries : std::vector<ReadEntry>{};
}

inline std::string RandomBytes(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(random());
  return bytes;
}

inline std::string TextBytes(std::size_t size, unsigned seed) {
  static const char* kWords[] = {"plugin ", "render ", "buffer ",  "const ", "return ",
                                 "{\n",     "}\n",     "value = ", "42;\n",  "item.name "};
  std::mt19937 random(seed);
  std::string text;
  while (text.size() < size) text += kWords[random() % 10];
  text.resize(size);
  return text;
}

inline std::uint32_t Crc(const std::string& bytes) {
  return libdeflate_crc32(0, bytes.data(), bytes.size());
}

// Sets the four bytes of bytes at at so that the CRC-32 of bytes becomes target, as anyone can:
// a CRC-32 is linear in the bits of its input, and 32 bits in a row reach every value.
inline void ForgeCrc(std::string& bytes, std::size_t at, std::uint32_t target) {
  for (std::size_t i = 0; i < 4; ++i) bytes[at + i] = 0;
  const std::uint32_t base = Crc(bytes);
  std::uint32_t basis[32] = {}, uses[32] = {};  // basis[i] has i as its top bit; uses: which bits
  for (std::uint32_t bit = 0; bit < 32; ++bit) {
    bytes[at + bit / 8] ^= static_cast<char>(1 << bit % 8);
    std::uint32_t effect = Crc(bytes) ^ base;
    std::uint32_t used = 1u << bit;
    bytes[at + bit / 8] ^= static_cast<char>(1 << bit % 8);
    for (int i = 31; i >= 0 && effect != 0; --i) {
      if ((effect >> i & 1) == 0) continue;
      if (basis[i] == 0) {
        basis[i] = effect;
        uses[i] = used;
        break;
      }
      effect ^= basis[i];
      used ^= uses[i];
    }
  }
  std::uint32_t wanted = base ^ target, flips = 0;
  for (int i = 31; i >= 0; --i) {
    if ((wanted >> i & 1) == 0) continue;
    wanted ^= basis[i];
    flips ^= uses[i];
  }
  for (std::uint32_t bit = 0; bit < 32; ++bit) {
    if (flips >> bit & 1) bytes[at + bit / 8] ^= static_cast<char>(1 << bit % 8);
  }
}

class ZipWriterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_folder = m_tree.Root();
    ASSERT_FALSE(m_folder.empty());
  }

  fs::path Write(const std::string& relative, const std::string& content) {
    return m_tree.Write("src/" + relative, content);
  }

  static std::u16string U16(const fs::path& path) {
    const std::u8string utf8 = path.u8string();
    return platform::Utf8ToUtf16(std::string(utf8.begin(), utf8.end()));
  }

  TempTree m_tree;
  fs::path m_folder;
};

// True when the file ends in an end-of-central-directory record: what readers take for complete.
inline bool HasEndRecord(const fs::path& archive) {
  std::ifstream file(archive, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  return bytes.size() >= 22 && bytes.compare(bytes.size() - 22, 4, "PK\x05\x06") == 0;
}

}  // namespace zip

#endif  // FERROBOX_ZIP_ZIP_WRITER_TEST_SUPPORT_H_
