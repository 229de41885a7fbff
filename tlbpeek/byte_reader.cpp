#include "byte_reader.h"

#include <cstring>

namespace tlbpeek {

bool ByteReader::Seek(std::size_t offset) {
  if (offset > data_.size()) return false;
  offset_ = offset;
  return true;
}

bool ByteReader::Skip(std::size_t count) {
  if (!Contains(offset_, count)) return false;
  offset_ += count;
  return true;
}

bool ByteReader::ReadU8(std::uint8_t* value) {
  if (!Contains(offset_, 1)) return false;
  *value = data_[offset_++];
  return true;
}

bool ByteReader::ReadU16(std::uint16_t* value) {
  if (!Contains(offset_, 2)) return false;
  *value = static_cast<std::uint16_t>(data_[offset_] | (data_[offset_ + 1] << 8));
  offset_ += 2;
  return true;
}

bool ByteReader::ReadU32(std::uint32_t* value) {
  if (!Contains(offset_, 4)) return false;
  *value = static_cast<std::uint32_t>(data_[offset_]) |
           static_cast<std::uint32_t>(data_[offset_ + 1]) << 8 |
           static_cast<std::uint32_t>(data_[offset_ + 2]) << 16 |
           static_cast<std::uint32_t>(data_[offset_ + 3]) << 24;
  offset_ += 4;
  return true;
}

bool ByteReader::ReadS32(std::int32_t* value) {
  std::uint32_t raw = 0;
  if (!ReadU32(&raw)) return false;
  std::memcpy(value, &raw, sizeof raw);
  return true;
}

bool ByteReader::ReadBytes(std::size_t count, std::span<const std::uint8_t>* bytes) {
  if (!Contains(offset_, count)) return false;
  *bytes = data_.subspan(offset_, count);
  offset_ += count;
  return true;
}

bool ByteReader::SubReader(std::size_t offset, std::size_t count, ByteReader* sub) const {
  if (!Contains(offset, count)) return false;
  *sub = ByteReader(data_.subspan(offset, count));
  return true;
}

}  // namespace tlbpeek
