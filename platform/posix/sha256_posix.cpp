/*
 * Computes SHA-256 with nettle, whose context the constructor builds inside the object's own byte
 * array, so hashing needs no heap allocation. The other methods reach that context through
 * Context.
 */
#include <nettle/sha2.h>

#include <new>

#include "platform/sha256.h"

namespace platform {

namespace {

sha256_ctx* Context(unsigned char* state) {
  return std::launder(reinterpret_cast<sha256_ctx*>(state));
}

}  // namespace

Sha256::Sha256() noexcept {
  // A context that outgrew m_state would stop the build here instead of overrunning the array.
  static_assert(sizeof(sha256_ctx) <= sizeof(m_state) && alignof(sha256_ctx) <= alignof(Sha256));
  sha256_init(new (m_state) sha256_ctx);
}

Sha256::~Sha256() = default;  // nettle's context holds no resources

void Sha256::Update(const void* data, std::size_t size) noexcept {
  sha256_update(Context(m_state), size, static_cast<const std::uint8_t*>(data));
}

std::optional<Sha256Digest> Sha256::Finish() noexcept {
  Sha256Digest digest;
  sha256_digest(Context(m_state), digest.size(), digest.data());  // and starts afresh
  // Never nullopt here.
  return digest;
}

void Sha256::Reset() noexcept { sha256_init(Context(m_state)); }

std::optional<Sha256Digest> Sha256::Of(const void* data, std::size_t size) noexcept {
  Sha256 hash;
  hash.Update(data, size);
  return hash.Finish();
}

}  // namespace platform
