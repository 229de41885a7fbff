// EntryEncoder: turns entry data into what a ZIP entry holds: raw deflate (RFC 1951) at a
// level-6 ratio, whole or as consecutive pieces of one stream, plus the CRC-32 helpers and the
// rule for data that is compressed already.
#ifndef FERROBOX_ZIP_ZIP_ENTRY_ENCODER_H_
#define FERROBOX_ZIP_ZIP_ENTRY_ENCODER_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

struct libdeflate_compressor;

namespace zip {

// The window of previous data that a piece of a stream may refer to.
inline constexpr std::size_t kDeflateWindow = 32 * 1024;

// Compressor state is large and costly to set up, so each thread keeps one encoder and uses it
// for every entry. Not thread-safe; movable between threads.
class EntryEncoder {
 public:
  EntryEncoder();
  ~EntryEncoder();
  EntryEncoder(const EntryEncoder&) = delete;
  EntryEncoder& operator=(const EntryEncoder&) = delete;

  // Deflates all of input into output (capacity bytes). Returns the encoded size, or 0 when the
  // result does not fit (so a capacity below the input size asks for "only if it shrinks").
  std::size_t DeflateWhole(const std::uint8_t* input, std::size_t size, std::uint8_t* output,
                           std::size_t capacity);

  // Deflates one piece of a longer stream. dictionary holds the up to kDeflateWindow bytes that
  // precede the piece in the stream (none for the first). The output ends on a byte boundary, so
  // pieces concatenate; the piece with last set closes the stream. output must hold
  // PieceBound(size) bytes. Returns the encoded size, or SIZE_MAX on failure.
  std::size_t DeflatePiece(const std::uint8_t* dictionary, std::size_t dictionarySize,
                           const std::uint8_t* input, std::size_t size, bool last,
                           std::uint8_t* output, std::size_t capacity);
  static std::size_t PieceBound(std::size_t size);

  // True when a sample of data (up to four slices of kSampleSlice bytes spread over it) barely
  // shrinks under the fastest deflate: such data (compressed media, archives, random bytes) is
  // stored, which costs at most a few percent of its size and saves all the time deflate would
  // spend on it. Data shorter than one slice is never judged so: deflating it costs little.
  bool LooksIncompressible(const std::uint8_t* data, std::size_t size);
  static constexpr std::size_t kSampleSlice = 16 * 1024;
  // Files read whole are judged so from this size on: below it a sample would cost a good share
  // of deflating the file (it covers a 64 KiB file whole), and deflating it whole still stores
  // what does not shrink.
  static constexpr std::size_t kSampledSize = 256 * 1024;

 private:
  libdeflate_compressor* m_whole = nullptr;
  libdeflate_compressor* m_sampler = nullptr;  // made on first use
  void* m_stream = nullptr;                    // zlib's z_stream, made on first use
};

std::uint32_t Crc32(std::uint32_t crc, const void* data, std::size_t size);
// The CRC-32 of two byte runs one after the other, from their own CRCs. The second run is a piece:
// secondSize is below 2 GiB.
std::uint32_t Crc32Combine(std::uint32_t first, std::uint32_t second, std::size_t secondSize);

// Names everything that decides the bytes this encoder makes of given data: the libraries'
// versions, the level and the version of the rules for storing data. Two runs with the same text
// encode the same data alike.
std::string EncoderSettings();

// True when the entry name's extension marks data that is compressed already (archives,
// compressed images, audio, video and fonts): such entries are stored, not deflated.
bool IsCompressedType(std::string_view entryName);

}  // namespace zip

#endif  // FERROBOX_ZIP_ZIP_ENTRY_ENCODER_H_
