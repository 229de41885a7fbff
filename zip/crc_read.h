// ReadAtWithCrc: reading a file's bytes and their CRC-32 (and, when asked, their SHA-256) in one
// pass over memory.
#ifndef FERROBOX_ZIP_CRC_READ_H_
#define FERROBOX_ZIP_CRC_READ_H_

#include <cstddef>
#include <cstdint>
#include <functional>

#include "platform/file_io.h"
#include "platform/sha256.h"

namespace zip {

// The pieces: small enough to stay in a core's second-level cache between the read and the check.
inline constexpr std::size_t kCrcPiece = 256 * 1024;

// Reads up to size bytes at offset into buffer, as ReadableFile::ReadAt does (the count read, less
// at the end of the file; -1 with *error set), and sets *crc to the CRC-32 of the bytes read; with
// sha, it also adds them to that digest. It reads in pieces and checks each while it is still in
// the processor's cache: a large file's bytes then cross from memory once, not once for the read
// and again for each check.
long long ReadAtWithCrc(const platform::ReadableFile& file, std::uint64_t offset,
                        std::uint8_t* buffer, std::size_t size, std::uint32_t* crc, int* error,
                        platform::Sha256* sha = nullptr);

// The same from the file's start, for a file that this thread alone reads: a small one in the one
// call of ReadableFile::ReadFromStart.
long long ReadFromStartWithCrc(platform::ReadableFile& file, std::uint8_t* buffer, std::size_t size,
                               std::uint32_t* crc, int* error, platform::Sha256* sha = nullptr);

// Takes each piece that CrcAt reads; false stops the reading.
using PieceSink = std::function<bool(const std::uint8_t* piece, std::size_t size)>;

// The count and CRC-32 of up to size bytes at offset, read piece by piece into scratch (kCrcPiece
// bytes), each added to sha when there is one and handed to sink, when there is one, once it is
// checked. -1 on a read error (with *error set) or when sink refuses a piece. A read of one piece
// leaves it at scratch's start.
long long CrcAt(const platform::ReadableFile& file, std::uint64_t offset, std::size_t size,
                std::uint8_t* scratch, std::uint32_t* crc, int* error, const PieceSink& sink = {},
                platform::Sha256* sha = nullptr);

// The same from the file's start, for a file that this thread alone reads, without a sink.
long long CrcFromStart(platform::ReadableFile& file, std::size_t size, std::uint8_t* scratch,
                       std::uint32_t* crc, int* error, platform::Sha256* sha = nullptr);

}  // namespace zip

#endif  // FERROBOX_ZIP_CRC_READ_H_
