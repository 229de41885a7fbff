/*
 * Builds and reads the settings field as raw little-endian bytes: two of id, two of data length,
 * then the data. SettingsMarker makes the short form, with a 4-byte CRC-32 as data, and WithDigest
 * turns it into the long form, with 36 bytes. FindDigest and WithoutDigest tell the two apart by
 * the data length.
 */
#include "zip/settings_field.h"

#include <algorithm>

#include "zip/package_reader.h"
#include "zip/zip_entry_encoder.h"

namespace zip {

namespace {

constexpr std::size_t kFingerprintSize = 4;
constexpr std::size_t kFieldHeaderSize = 4;  // its id and data length

void AppendLittle(std::string* bytes, std::uint32_t value, int size) {
  for (int i = 0; i < size; ++i) *bytes += static_cast<char>(value >> (8 * i) & 0xFF);
}

std::uint32_t Little16(std::string_view bytes, std::size_t at) {
  // Without the unsigned casts, a byte from 0x80 up could be sign-extended and set the high bits.
  return static_cast<std::uint8_t>(bytes[at]) |
         static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[at + 1])) << 8;
}

}  // namespace

std::string SettingsMarker(std::string_view settings) {
  std::string field;
  AppendLittle(&field, kSettingsFieldId, 2);
  AppendLittle(&field, kFingerprintSize, 2);
  AppendLittle(&field, Crc32(0, settings.data(), settings.size()), 4);
  return field;
}

std::string WithDigest(std::string_view marker, const platform::Sha256Digest& digest) {
  std::string field(marker);
  // For an 8-byte marker this is 8 - 4 + 32 = 36, so the length bytes go from 04 00 to 24 00 in
  // hex.
  const std::size_t size = marker.size() - kFieldHeaderSize + digest.size();
  field[2] = static_cast<char>(size & 0xFF);
  field[3] = static_cast<char>(size >> 8);
  field.append(digest.begin(), digest.end());
  return field;
}

std::optional<platform::Sha256Digest> DeflatedDigest(const platform::Sha256Digest& content,
                                                     const platform::Sha256Digest& data) {
  platform::Sha256 hash;
  hash.Update(content.data(), content.size());
  hash.Update(data.data(), data.size());
  return hash.Finish();
}

std::optional<platform::Sha256Digest> FindDigest(std::string_view extra, std::string_view marker) {
  const std::optional<std::string_view> data = FindExtraField(extra, kSettingsFieldId);
  const std::string_view fingerprint = marker.substr(kFieldHeaderSize);
  platform::Sha256Digest digest;
  // Only the exact length passes, so the copy below fills the digest and no more.
  if (!data || data->size() != fingerprint.size() + digest.size() ||
      data->substr(0, fingerprint.size()) != fingerprint) {
    return std::nullopt;
  }
  std::copy(data->begin() + fingerprint.size(), data->end(), digest.begin());
  return digest;
}

std::string WithoutDigest(std::string_view extra) {
  std::string kept;
  std::size_t at = 0;
  while (at + kFieldHeaderSize <= extra.size()) {
    const std::size_t size = Little16(extra, at + 2);
    // The loop condition keeps this subtraction from wrapping below zero.
    if (size > extra.size() - at - kFieldHeaderSize) break;  // runs past the end: kept as it is
    // A 40-byte field shrinks to 8 here; one with four data bytes or fewer is copied whole.
    if (Little16(extra, at) == kSettingsFieldId && size > kFingerprintSize) {
      AppendLittle(&kept, kSettingsFieldId, 2);
      AppendLittle(&kept, kFingerprintSize, 2);
      kept.append(extra.substr(at + kFieldHeaderSize, kFingerprintSize));
    } else {
      kept.append(extra.substr(at, kFieldHeaderSize + size));
    }
    at += kFieldHeaderSize + size;
  }
  kept.append(extra.substr(at));
  return kept;
}

}  // namespace zip
