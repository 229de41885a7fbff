// Sha256: the SHA-256 digest of bytes given piece by piece, from the system's cryptographic
// library (nettle on Linux, CNG's BCrypt functions on Windows), so that a caller hashes what it
// reads as it reads it. One object serves one thread at a time, one digest after another.
#ifndef FERROBOX_PLATFORM_SHA256_H_
#define FERROBOX_PLATFORM_SHA256_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace platform {

using Sha256Digest = std::array<std::uint8_t, 32>;

class Sha256 {
 public:
  Sha256() noexcept;  // ready for the first bytes
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;

  // Adds size bytes at data to the digest in the making.
  void Update(const void* data, std::size_t size) noexcept;

  // The digest of the bytes added since construction or the last Finish or Reset, which starts
  // the next one. nullopt when the system could not make it (on Windows, no memory for it): the
  // caller then knows nothing of the bytes, and must not take them for any digest.
  std::optional<Sha256Digest> Finish() noexcept;

  // Forgets the bytes added so far.
  void Reset() noexcept;

  // The digest of one run of bytes.
  static std::optional<Sha256Digest> Of(const void* data, std::size_t size) noexcept;

 private:
  // The library's state, built in place: nettle's context, or a CNG hash handle.
  // A fixed alignment, as platform::Mutex's (sync.h): a layout must not differ between files.
  alignas(8) unsigned char m_state[128];
};

}  // namespace platform

#endif  // FERROBOX_PLATFORM_SHA256_H_
