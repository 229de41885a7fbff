/*
 * Checks the encoder by round trip and by return value: deflated output goes through libdeflate's
 * decompressor and must equal the input. DeflatePiece encodes with zlib, so a different library
 * judges whether its pieces join into one valid stream. The generators have fixed seeds, so each
 * run sees the same bytes.
 */
#include "zip/zip_entry_encoder.h"

#include <libdeflate.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "gtest/gtest.h"

namespace zip {
namespace {

// Every 15000 bytes start with 5000 random ones, and the other 10000 repeat a nine-byte pattern.
// About a third does not shrink, which still leaves the encoded size below half of the input.
std::vector<std::uint8_t> Sample(std::size_t size) {
  std::mt19937 random(7);
  std::vector<std::uint8_t> data(size);
  for (std::size_t i = 0; i < size; ++i) {
    // Runs of text-like bytes with random stretches, so that matches cross piece boundaries.
    data[i] = (i / 5000) % 3 == 0 ? static_cast<std::uint8_t>(random())
                                  : static_cast<std::uint8_t>("abcabdabe"[i % 9]);
  }
  return data;
}

// size must be at least the decoded length. Passing &actual lets a shorter result count as
// success, and the resize then shows the difference to the caller's comparison.
std::vector<std::uint8_t> Inflate(const std::vector<std::uint8_t>& encoded, std::size_t size) {
  std::vector<std::uint8_t> decoded(size);
  libdeflate_decompressor* decompressor = libdeflate_alloc_decompressor();
  std::size_t actual = 0;
  const libdeflate_result result = libdeflate_deflate_decompress(
      decompressor, encoded.data(), encoded.size(), decoded.data(), decoded.size(), &actual);
  libdeflate_free_decompressor(decompressor);
  EXPECT_EQ(result, LIBDEFLATE_SUCCESS);
  decoded.resize(actual);
  return decoded;
}

// Deflating data that does not shrink costs full time for nothing; a false alarm on data that does
// would make the package larger.
TEST(EntryEncoderTest, OnlyDataThatBarelyShrinksLooksIncompressible) {
  std::mt19937 random(3);
  const auto noise = [&](std::size_t size) {
    std::vector<std::uint8_t> data(size);
    for (std::uint8_t& byte : data) byte = static_cast<std::uint8_t>(random());
    return data;
  };
  std::vector<std::uint8_t> noiseWithTextTail = noise(1 << 20);
  // The last of the four slices starts at 1048576 - 16384 = 1032192, inside this tail, which
  // starts at 1028576. About three quarters of the sample is left after deflate, under the 97
  // percent limit.
  std::fill(noiseWithTextTail.end() - 20000, noiseWithTextTail.end(), 'a');
  const struct {
    const char* name;
    std::vector<std::uint8_t> data;
    bool incompressible;
  } cases[] = {
      {"random bytes", noise(1 << 20), true},
      {"text and random stretches", Sample(1 << 20), false},
      {"random, too short to sample", noise(EntryEncoder::kSampleSlice - 1), false},
      {"random, one slice", noise(EntryEncoder::kSampleSlice), true},
      {"random but for a text tail", noiseWithTextTail, false},
  };
  EntryEncoder encoder;
  for (const auto& c : cases) {
    EXPECT_EQ(encoder.LooksIncompressible(c.data.data(), c.data.size()), c.incompressible)
        << c.name;
  }
}

TEST(EntryEncoderTest, PiecesWithTheirWindowFormOneStream) {
  const std::vector<std::uint8_t> data = Sample(300000);
  constexpr std::size_t kPiece = 70000;
  EntryEncoder encoder;
  std::vector<std::uint8_t> stream;
  std::uint32_t crc = 0;
  for (std::size_t offset = 0; offset < data.size(); offset += kPiece) {
    const std::size_t size = std::min(kPiece, data.size() - offset);
    // 0 for the first piece, 32768 for the later ones. DeflatePiece resets its stream between
    // calls, so a match can reach earlier data only through this dictionary.
    const std::size_t window = std::min(offset, kDeflateWindow);
    std::vector<std::uint8_t> out(EntryEncoder::PieceBound(size));
    const std::size_t encoded =
        encoder.DeflatePiece(data.data() + offset - window, window, data.data() + offset, size,
                             offset + size == data.size(), out.data(), out.size());
    ASSERT_NE(encoded, SIZE_MAX);
    stream.insert(stream.end(), out.begin(), out.begin() + static_cast<long>(encoded));
    // crc starts at 0, the CRC-32 of no bytes, so the first combination gives the first piece's
    // own CRC.
    crc = Crc32Combine(crc, Crc32(0, data.data() + offset, size), size);
  }
  EXPECT_EQ(Inflate(stream, data.size()), data);
  EXPECT_EQ(crc, Crc32(0, data.data(), data.size()));
  EXPECT_LT(stream.size(), data.size() / 2);
}

// A piece that is not the last leaves the stream open on a byte boundary: an empty final block
// appended to it makes a complete stream.
TEST(EntryEncoderTest, AnUnfinishedStreamEndsWithAnEmptyFinalBlock) {
  const std::vector<std::uint8_t> data = Sample(50000);
  EntryEncoder encoder;
  std::vector<std::uint8_t> out(EntryEncoder::PieceBound(data.size()));
  const std::size_t encoded = encoder.DeflatePiece(nullptr, 0, data.data(), data.size(),
                                                   /*last=*/false, out.data(), out.size());
  ASSERT_NE(encoded, SIZE_MAX);
  out.resize(encoded);
  // From the lowest bit: 1 for a final block, 01 for fixed codes, seven zeros for end of block,
  // then padding.
  out.push_back(0x03);
  out.push_back(0x00);
  EXPECT_EQ(Inflate(out, data.size()), data);
}

TEST(EntryEncoderTest, WholeDeflateRefusesResultsThatDoNotShrink) {
  EntryEncoder encoder;
  const std::vector<std::uint8_t> text = Sample(100000);
  // One byte less than the input, so a nonzero result proves that the data shrank.
  std::vector<std::uint8_t> out(text.size() - 1);
  const std::size_t encoded =
      encoder.DeflateWhole(text.data(), text.size(), out.data(), out.size());
  ASSERT_GT(encoded, 0u);
  out.resize(encoded);
  EXPECT_EQ(Inflate(out, text.size()), text);

  std::mt19937 random(3);
  std::vector<std::uint8_t> noise(50000);
  for (auto& byte : noise) byte = static_cast<std::uint8_t>(random());
  std::vector<std::uint8_t> small(noise.size() - 1);
  EXPECT_EQ(encoder.DeflateWhole(noise.data(), noise.size(), small.data(), small.size()), 0u);
}

TEST(EntryEncoderTest, KnowsCompressedTypesByExtension) {
  for (const char* name : {"a.zip", "b/c.PNG", "x.tar.gz", "font.woff2", "p.jpeg", "q.7z"}) {
    EXPECT_TRUE(IsCompressedType(name)) << name;
  }
  // In order: no dot, a dot before the last slash, an empty extension, a listed extension with one
  // more letter, and tar, which is not in the list.
  for (const char* name : {"a.js", "zip", "b.zip/readme", "c.", "d.pngx", "archive.tar"}) {
    EXPECT_FALSE(IsCompressedType(name)) << name;
  }
}

}  // namespace
}  // namespace zip
