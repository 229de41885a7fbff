/*
 * Moves a position through a borrowed byte span and assembles integers from it, lowest byte first.
 * The range is checked before the position or the output is touched, so a failed call changes
 * neither, and the position never passes the end.
 */
#include "tlbpeek/byte_reader.h"

#include <cstring>

namespace tlbpeek {

bool ByteReader::Seek(std::size_t offset) {
  if (offset > m_data.size()) return false;
  m_offset = offset;
  return true;
}

bool ByteReader::Skip(std::size_t count) {
  if (!Contains(m_offset, count)) return false;
  m_offset += count;
  return true;
}

bool ByteReader::ReadU8(std::uint8_t* value) {
  if (!Contains(m_offset, 1)) return false;
  *value = m_data[m_offset++];
  return true;
}

// The bytes 01 02 give 0x0201.
bool ByteReader::ReadU16(std::uint16_t* value) {
  if (!Contains(m_offset, 2)) return false;
  *value = static_cast<std::uint16_t>(m_data[m_offset] | (m_data[m_offset + 1] << 8));
  m_offset += 2;
  return true;
}

bool ByteReader::ReadU32(std::uint32_t* value) {
  // Each byte is widened to unsigned before its shift; as a promoted int, 0x80 << 24 would not
  // fit.
  if (!Contains(m_offset, 4)) return false;
  *value = static_cast<std::uint32_t>(m_data[m_offset]) |
           static_cast<std::uint32_t>(m_data[m_offset + 1]) << 8 |
           static_cast<std::uint32_t>(m_data[m_offset + 2]) << 16 |
           static_cast<std::uint32_t>(m_data[m_offset + 3]) << 24;
  m_offset += 4;
  return true;
}

bool ByteReader::ReadS32(std::int32_t* value) {
  std::uint32_t raw = 0;
  if (!ReadU32(&raw)) return false;
  // Copying the bits keeps the two's complement meaning: FF FF FF FF gives -1.
  std::memcpy(value, &raw, sizeof raw);
  return true;
}

bool ByteReader::ReadBytes(std::size_t count, std::span<const std::uint8_t>* bytes) {
  if (!Contains(m_offset, count)) return false;
  *bytes = m_data.subspan(m_offset, count);
  m_offset += count;
  return true;
}

// offset counts from the start of the data, not from the current position, which stays put. The
// new reader starts at its own 0.
bool ByteReader::SubReader(std::size_t offset, std::size_t count, ByteReader* sub) const {
  if (!Contains(offset, count)) return false;
  *sub = ByteReader(m_data.subspan(offset, count));
  return true;
}

}  // namespace tlbpeek
