#include <algorithm>
#include <new>

#include "platform/sha256.h"

// bcrypt.h needs windows.h before it.
// clang-format off
#include "platform/win32/win32.h"
#include <bcrypt.h>
// clang-format on

namespace platform {

namespace {

struct State {
  BCRYPT_HASH_HANDLE hash = nullptr;  // made on the first bytes of each digest
  bool failed = false;                // a call failed since the digest began
};

State* StateOf(unsigned char* storage) { return std::launder(reinterpret_cast<State*>(storage)); }

// The provider, opened once (which costs far more than a hash) and kept for the process's life:
// CNG lets any number of threads make hashes from one provider at once.
BCRYPT_ALG_HANDLE Provider() {
  static const BCRYPT_ALG_HANDLE provider = [] {
    BCRYPT_ALG_HANDLE opened = nullptr;
    return BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(&opened, BCRYPT_SHA256_ALGORITHM, nullptr, 0))
               ? opened
               : nullptr;
  }();
  return provider;
}

void Begin(State& state) {
  if (state.hash != nullptr || state.failed) return;
  // CNG holds the hash object's memory itself when given none (Windows 7 and later).
  const BCRYPT_ALG_HANDLE provider = Provider();
  state.failed = provider == nullptr || !BCRYPT_SUCCESS(BCryptCreateHash(
                                            provider, &state.hash, nullptr, 0, nullptr, 0, 0));
}

void End(State& state) {
  if (state.hash != nullptr) BCryptDestroyHash(state.hash);
  state = State();
}

}  // namespace

Sha256::Sha256() noexcept {
  static_assert(sizeof(State) <= sizeof(m_state) && alignof(State) <= alignof(Sha256));
  new (m_state) State;
}

Sha256::~Sha256() { End(*StateOf(m_state)); }

void Sha256::Update(const void* data, std::size_t size) noexcept {
  State& state = *StateOf(m_state);
  Begin(state);
  auto* bytes = static_cast<UCHAR*>(const_cast<void*>(data));  // BCrypt only reads them
  while (size > 0 && !state.failed) {
    const auto part = static_cast<ULONG>(std::min<std::size_t>(size, 1u << 30));
    state.failed = !BCRYPT_SUCCESS(BCryptHashData(state.hash, bytes, part, 0));
    bytes += part;
    size -= part;
  }
}

std::optional<Sha256Digest> Sha256::Finish() noexcept {
  State& state = *StateOf(m_state);
  Begin(state);
  Sha256Digest digest;
  const bool made = !state.failed &&
                    BCRYPT_SUCCESS(BCryptFinishHash(state.hash, digest.data(), digest.size(), 0));
  End(state);
  return made ? std::optional(digest) : std::nullopt;
}

void Sha256::Reset() noexcept { End(*StateOf(m_state)); }

std::optional<Sha256Digest> Sha256::Of(const void* data, std::size_t size) noexcept {
  Sha256 hash;
  hash.Update(data, size);
  return hash.Finish();
}

}  // namespace platform
