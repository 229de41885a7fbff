#include <sys/mman.h>

#include <cstdlib>

#include "platform/memory.h"

namespace platform {

namespace {

// Below this a mapping of its own costs more (the mapping, and a flush of every processor's
// address cache when it goes) than a first touch saves: the C heap keeps such buffers mapped.
constexpr std::size_t kOwnMappingFrom = 1u << 20;

}  // namespace

void* AllocatePrefaulted(std::size_t size) {
  if (size < kOwnMappingFrom) return std::malloc(size);
  void* memory = mmap(nullptr, size, PROT_READ | PROT_WRITE,
                      MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
  return memory == MAP_FAILED ? nullptr : memory;
}

void FreePrefaulted(void* memory, std::size_t size) {
  if (memory == nullptr) return;
  if (size < kOwnMappingFrom) {
    std::free(memory);
  } else {
    munmap(memory, size);
  }
}

}  // namespace platform
