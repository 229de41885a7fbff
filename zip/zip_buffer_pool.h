// BufferPool: large byte buffers kept for reuse across entries, so that their pages are mapped
// once per job rather than once per file.
#ifndef FERROBOX_ZIP_ZIP_BUFFER_POOL_H_
#define FERROBOX_ZIP_ZIP_BUFFER_POOL_H_

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

#include "platform/sync.h"

namespace zip {

struct PoolBuffer {
  std::uint8_t* data = nullptr;
  std::size_t capacity = 0;
};

// Thread-safe. Keeps released buffers for later requests of the same rounded size, up to
// cacheLimit bytes held in all (in use and kept); beyond that, kept buffers are given back first.
class BufferPool {
 public:
  explicit BufferPool(std::size_t cacheLimit) : m_cacheLimit(cacheLimit) {}
  ~BufferPool();
  BufferPool(const BufferPool&) = delete;
  BufferPool& operator=(const BufferPool&) = delete;

  // The size a request of size bytes takes from the pool (at most a quarter more).
  static std::size_t RoundedSize(std::size_t size);

  // A buffer of at least size bytes; data is null when memory is exhausted.
  PoolBuffer Acquire(std::size_t size);
  void Release(PoolBuffer buffer);

 private:
  void FreeKeptLocked(std::size_t needed);

  const std::size_t m_cacheLimit;
  platform::Mutex m_mutex;
  std::map<std::size_t, std::vector<std::uint8_t*>> m_kept;  // by capacity
  std::size_t m_keptBytes = 0;
  std::size_t m_totalBytes = 0;  // kept plus in use
};

}  // namespace zip

#endif  // FERROBOX_ZIP_ZIP_BUFFER_POOL_H_
