#include <sys/mman.h>

#include "platform/memory.h"

namespace platform {

void* AllocatePrefaulted(std::size_t size) {
  void* memory = mmap(nullptr, size, PROT_READ | PROT_WRITE,
                      MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
  return memory == MAP_FAILED ? nullptr : memory;
}

void FreePrefaulted(void* memory, std::size_t size) {
  if (memory != nullptr) munmap(memory, size);
}

}  // namespace platform
