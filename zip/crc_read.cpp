#include "zip/crc_read.h"

#include <algorithm>

#include "zip/zip_entry_encoder.h"

namespace zip {

namespace {

// The checks of one piece, while it is in the cache.
void Check(const std::uint8_t* piece, std::size_t size, std::uint32_t* crc, platform::Sha256* sha) {
  *crc = Crc32(*crc, piece, size);
  if (sha != nullptr) sha->Update(piece, size);
}

// Reads size bytes at offset in pieces of at most kCrcPiece, each checked as soon as it is read,
// then handed to sink when there is one. With keep, the pieces go one after another into buffer;
// without, each takes buffer's start.
long long ReadInPieces(const platform::ReadableFile& file, std::uint64_t offset,
                       std::uint8_t* buffer, std::size_t size, bool keep, std::uint32_t* crc,
                       int* error, platform::Sha256* sha, const PieceSink& sink = {}) {
  *crc = 0;
  std::size_t done = 0;
  while (done < size) {
    const std::size_t want = std::min(kCrcPiece, size - done);
    std::uint8_t* piece = keep ? buffer + done : buffer;
    const long long count = file.ReadAt(offset + done, piece, want, error);
    if (count < 0) return -1;
    const auto got = static_cast<std::size_t>(count);
    Check(piece, got, crc, sha);
    if (sink && got > 0 && !sink(piece, got)) return -1;
    done += got;
    if (got < want) break;
  }
  return static_cast<long long>(done);
}

}  // namespace

long long ReadAtWithCrc(const platform::ReadableFile& file, std::uint64_t offset,
                        std::uint8_t* buffer, std::size_t size, std::uint32_t* crc, int* error,
                        platform::Sha256* sha) {
  return ReadInPieces(file, offset, buffer, size, /*keep=*/true, crc, error, sha);
}

long long ReadFromStartWithCrc(platform::ReadableFile& file, std::uint8_t* buffer, std::size_t size,
                               std::uint32_t* crc, int* error, platform::Sha256* sha) {
  if (size > kCrcPiece) return ReadInPieces(file, 0, buffer, size, /*keep=*/true, crc, error, sha);
  const long long count = file.ReadFromStart(buffer, size, error);
  *crc = 0;
  if (count > 0) Check(buffer, static_cast<std::size_t>(count), crc, sha);
  return count;
}

long long CrcAt(const platform::ReadableFile& file, std::uint64_t offset, std::size_t size,
                std::uint8_t* scratch, std::uint32_t* crc, int* error, const PieceSink& sink,
                platform::Sha256* sha) {
  return ReadInPieces(file, offset, scratch, size, /*keep=*/false, crc, error, sha, sink);
}

long long CrcFromStart(platform::ReadableFile& file, std::size_t size, std::uint8_t* scratch,
                       std::uint32_t* crc, int* error, platform::Sha256* sha) {
  if (size > kCrcPiece) return CrcAt(file, 0, size, scratch, crc, error, {}, sha);
  return ReadFromStartWithCrc(file, scratch, size, crc, error, sha);
}

}  // namespace zip
