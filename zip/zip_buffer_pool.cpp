/*
 * Hands out prefaulted buffers and files returned ones by capacity. Acquire tries the kept buffers
 * first, then frees some of them if the limit calls for it, and allocates outside the lock. Moving
 * a buffer between use and m_kept leaves m_totalBytes alone.
 */
#include "zip/zip_buffer_pool.h"

#include <bit>
#include <iterator>

#include "platform/memory.h"

namespace zip {

namespace {
constexpr std::size_t kSmallest = 16 * 1024;
}

BufferPool::~BufferPool() {
  for (auto& [capacity, buffers] : m_kept) {
    for (std::uint8_t* data : buffers) platform::FreePrefaulted(data, capacity);
  }
}

std::size_t BufferPool::RoundedSize(std::size_t size) {
  if (size <= kSmallest) return kSmallest;
  // Four steps per power of two: for 100000 the step is 65536 / 4 = 16384, and the result 7 *
  // 16384 = 114688.
  const std::size_t step = std::bit_floor(size - 1) / 4;
  return (size + step - 1) / step * step;
}

PoolBuffer BufferPool::Acquire(std::size_t size) {
  const std::size_t capacity = RoundedSize(size);
  {
    std::lock_guard lock(m_mutex);
    // Best fit among kept buffers up to twice the size: file sizes vary too much for exact reuse.
    auto kept = m_kept.lower_bound(capacity);
    if (kept != m_kept.end() && kept->first <= 2 * capacity) {
      // A list is erased once its last buffer leaves, so back() has one to give.
      PoolBuffer buffer{kept->second.back(), kept->first};
      kept->second.pop_back();
      if (kept->second.empty()) m_kept.erase(kept);
      m_keptBytes -= buffer.capacity;
      return buffer;
    }
    if (m_totalBytes + capacity > m_cacheLimit) FreeKeptLocked(capacity);
    // Counted before the unlocked allocation, so that other threads reckon with it; a failure
    // takes it back.
    m_totalBytes += capacity;
  }
  auto* data = static_cast<std::uint8_t*>(platform::AllocatePrefaulted(capacity));
  if (data == nullptr) {
    std::lock_guard lock(m_mutex);
    m_totalBytes -= capacity;
    return {};
  }
  return {data, capacity};
}

void BufferPool::Release(PoolBuffer buffer) {
  if (buffer.data == nullptr) return;
  std::lock_guard lock(m_mutex);
  m_kept[buffer.capacity].push_back(buffer.data);
  m_keptBytes += buffer.capacity;
}

// May end with the limit still exceeded, once nothing is kept: buffers in use stay untouched.
void BufferPool::FreeKeptLocked(std::size_t needed) {
  // Largest first: they are the likeliest to be of a size that will not come again.
  while (!m_kept.empty() && m_totalBytes + needed > m_cacheLimit) {
    auto largest = std::prev(m_kept.end());
    platform::FreePrefaulted(largest->second.back(), largest->first);
    largest->second.pop_back();
    m_keptBytes -= largest->first;
    m_totalBytes -= largest->first;
    if (largest->second.empty()) m_kept.erase(largest);
  }
}

}  // namespace zip
