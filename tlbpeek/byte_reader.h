// A bounds-checked little-endian reader over bytes it does not own.
#ifndef TLBPEEK_BYTE_READER_H_
#define TLBPEEK_BYTE_READER_H_

#include <cstddef>
#include <cstdint>
#include <span>

namespace tlbpeek {

// Reads fixed-size little-endian values from `data`. Every read checks the
// remaining length first, returns false when it does not fit and then leaves
// the position unchanged. The bytes must outlive the reader. Not thread-safe.
class ByteReader {
 public:
  ByteReader() = default;
  explicit ByteReader(std::span<const std::uint8_t> data) : m_data(data) {}

  std::size_t Offset() const { return m_offset; }
  std::size_t Length() const { return m_data.size(); }
  std::size_t Remaining() const { return m_data.size() - m_offset; }

  // Moves to `offset`; the end of the data is a valid position.
  bool Seek(std::size_t offset);
  bool Skip(std::size_t count);

  bool ReadU8(std::uint8_t* value);
  bool ReadU16(std::uint16_t* value);
  bool ReadU32(std::uint32_t* value);
  bool ReadS32(std::int32_t* value);
  // Yields a view of the next `count` bytes and moves past them.
  bool ReadBytes(std::size_t count, std::span<const std::uint8_t>* bytes);

  // True when [offset, offset + count) lies inside the data.
  bool Contains(std::size_t offset, std::size_t count) const {
    return offset <= m_data.size() && count <= m_data.size() - offset;
  }
  // Makes a reader over [offset, offset + count) of this one's data.
  bool SubReader(std::size_t offset, std::size_t count, ByteReader* sub) const;

 private:
  std::span<const std::uint8_t> m_data;
  std::size_t m_offset = 0;
};

}  // namespace tlbpeek

#endif  // TLBPEEK_BYTE_READER_H_
