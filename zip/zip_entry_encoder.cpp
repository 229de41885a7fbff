#include "zip/zip_entry_encoder.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <string>

namespace zip {

namespace {

constexpr int kLevel = 6;
// Raise with any change to IsCompressedType or LooksIncompressible: either changes which entries
// are stored, so earlier packages' entries may no longer be taken as they are.
constexpr int kStoreRuleVersion = 2;

// Up to four slices, the first at the start and the last at the end of the data.
constexpr std::size_t kSampleSlices = 4;
// Data whose sample the fastest level cannot bring below this share of its size is stored.
constexpr std::size_t kStoredPercent = 97;

z_stream* Stream(void* stream) { return static_cast<z_stream*>(stream); }

}  // namespace

EntryEncoder::EntryEncoder() : m_whole(libdeflate_alloc_compressor(kLevel)) {}

EntryEncoder::~EntryEncoder() {
  libdeflate_free_compressor(m_whole);
  libdeflate_free_compressor(m_sampler);
  if (m_stream != nullptr) {
    deflateEnd(Stream(m_stream));
    delete Stream(m_stream);
  }
}

std::size_t EntryEncoder::DeflateWhole(const std::uint8_t* input, std::size_t size,
                                       std::uint8_t* output, std::size_t capacity) {
  if (m_whole == nullptr || capacity == 0) return 0;
  return libdeflate_deflate_compress(m_whole, input, size, output, capacity);
}

bool EntryEncoder::LooksIncompressible(const std::uint8_t* data, std::size_t size) {
  const std::size_t slices = std::min(kSampleSlices, size / kSampleSlice);
  if (slices == 0) return false;
  if (m_sampler == nullptr) m_sampler = libdeflate_alloc_compressor(1);
  if (m_sampler == nullptr) return false;
  std::array<std::uint8_t, kSampleSlice> output;
  std::size_t encoded = 0;
  for (std::size_t slice = 0; slice < slices; ++slice) {
    const std::size_t offset = slices == 1 ? 0 : (size - kSampleSlice) * slice / (slices - 1);
    const std::size_t sliceSize = libdeflate_deflate_compress(
        m_sampler, data + offset, kSampleSlice, output.data(), output.size());
    encoded += sliceSize == 0 ? kSampleSlice : sliceSize;  // 0: it did not shrink at all
  }
  return encoded * 100 >= slices * kSampleSlice * kStoredPercent;
}

std::size_t EntryEncoder::PieceBound(std::size_t size) {
  // deflateBound's worst case for stored blocks, plus the empty block a sync flush appends.
  return size + (size >> 12) + (size >> 14) + (size >> 25) + 64;
}

std::size_t EntryEncoder::DeflatePiece(const std::uint8_t* dictionary, std::size_t dictionarySize,
                                       const std::uint8_t* input, std::size_t size, bool last,
                                       std::uint8_t* output, std::size_t capacity) {
  constexpr std::size_t kFailed = std::numeric_limits<std::size_t>::max();
  if (size > std::numeric_limits<uInt>::max() || capacity < PieceBound(size)) return kFailed;
  if (m_stream == nullptr) {
    auto* stream = new z_stream{};
    if (deflateInit2(stream, kLevel, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
      delete stream;
      return kFailed;
    }
    m_stream = stream;
  } else if (deflateReset(Stream(m_stream)) != Z_OK) {
    return kFailed;
  }
  z_stream* stream = Stream(m_stream);
  if (dictionarySize > 0) {
    dictionarySize = std::min(dictionarySize, kDeflateWindow);
    if (deflateSetDictionary(stream, dictionary, static_cast<uInt>(dictionarySize)) != Z_OK) {
      return kFailed;
    }
  }
  stream->next_in = const_cast<Bytef*>(input);
  stream->avail_in = static_cast<uInt>(size);
  stream->next_out = output;
  stream->avail_out = static_cast<uInt>(std::min<std::size_t>(capacity, 0xFFFFFFFFu));
  // A sync flush ends the piece on a byte boundary without marking the stream's last block.
  const int result = deflate(stream, last ? Z_FINISH : Z_SYNC_FLUSH);
  const bool done = last ? result == Z_STREAM_END
                         : (result == Z_OK && stream->avail_in == 0 && stream->avail_out > 0);
  if (!done) return kFailed;
  return static_cast<std::size_t>(stream->next_out - output);
}

std::uint32_t Crc32(std::uint32_t crc, const void* data, std::size_t size) {
  return libdeflate_crc32(crc, data, size);
}

std::uint32_t Crc32Combine(std::uint32_t first, std::uint32_t second, std::size_t secondSize) {
  // Not crc32_combine64: Windows builds of zlib do not declare it, and a piece fits z_off_t.
  return static_cast<std::uint32_t>(crc32_combine(first, second, static_cast<z_off_t>(secondSize)));
}

std::string EncoderSettings() {
  // zlib's version as loaded, since a shared zlib may differ from the headers built against.
  return std::string("libdeflate ") + LIBDEFLATE_VERSION_STRING + ", zlib " + zlibVersion() +
         ", level " + std::to_string(kLevel) + ", store rule " + std::to_string(kStoreRuleVersion);
}

bool IsCompressedType(std::string_view entryName) {
  static constexpr std::array<std::string_view, 44> kExtensions = {
      "7z",  "aac",  "apk",  "avif",  "br",  "bz2",  "cab",   "docx", "epub", "flac", "gif",
      "gz",  "heic", "jar",  "jpeg",  "jpg", "lz",   "lz4",   "lzma", "m4a",  "m4v",  "mkv",
      "mov", "mp3",  "mp4",  "nupkg", "odt", "ogg",  "opus",  "png",  "pptx", "rar",  "tgz",
      "txz", "vsix", "webm", "webp",  "whl", "woff", "woff2", "xlsx", "xz",   "zip",  "zst"};
  static_assert(std::is_sorted(kExtensions.begin(), kExtensions.end()));
  const std::size_t dot = entryName.rfind('.');
  const std::size_t slash = entryName.find_last_of("/\\");
  if (dot == std::string_view::npos || (slash != std::string_view::npos && slash > dot)) {
    return false;
  }
  const std::string_view extension = entryName.substr(dot + 1);
  if (extension.empty() || extension.size() > 5) return false;
  std::string lower(extension);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return std::binary_search(kExtensions.begin(), kExtensions.end(), std::string_view(lower));
}

}  // namespace zip
