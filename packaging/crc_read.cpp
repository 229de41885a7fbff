/*
 * Reads file data into a caller's buffer and computes its CRC-32 piece by piece, while each piece
 * is still in the cache.
 */
#include "packaging/crc_read.h"

#include <algorithm>

#include "packaging/zip_entry_encoder.h"

namespace packaging {

namespace {

// Small enough to stay in a core's second-level cache between the read and the check.
constexpr std::size_t kCheckedPiece = 256 * 1024;

}  // namespace

long long ReadAtWithCrc(const platform::ReadableFile& file, std::uint64_t offset,
                        std::uint8_t* buffer, std::size_t size, std::uint32_t* crc, int* error) {
  *crc = 0;
  std::size_t done = 0;
  while (done < size) {
    const std::size_t want = std::min(kCheckedPiece, size - done);
    const long long count = file.ReadAt(offset + done, buffer + done, want, error);
    // Bytes of earlier pieces may already be in buffer and in *crc, so neither means anything
    // after -1.
    if (count < 0) return -1;
    *crc = Crc32(*crc, buffer + done, static_cast<std::size_t>(count));
    done += static_cast<std::size_t>(count);
    // A short count is taken as the end of the file: the total so far is returned, not an error.
    if (static_cast<std::size_t>(count) < want) break;
  }
  return static_cast<long long>(done);
}

long long ReadFromStartWithCrc(platform::ReadableFile& file, std::uint8_t* buffer, std::size_t size,
                               std::uint32_t* crc, int* error) {
  // Exactly 262,144 bytes still go through ReadFromStart; one more takes the piecewise path.
  if (size > kCheckedPiece) return ReadAtWithCrc(file, 0, buffer, size, crc, error);
  const long long count = file.ReadFromStart(buffer, size, error);
  *crc = count > 0 ? Crc32(0, buffer, static_cast<std::size_t>(count)) : 0;
  return count;
}

}  // namespace packaging
