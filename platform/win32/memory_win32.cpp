#include "platform/memory.h"
#include "platform/win32/win32.h"

namespace platform {

void* AllocatePrefaulted(std::size_t size) {
  auto* memory = static_cast<volatile char*>(
      VirtualAlloc(nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
  if (memory == nullptr) return nullptr;
  // Committed pages are only mapped on their first touch; touch them all now.
  SYSTEM_INFO system;
  GetSystemInfo(&system);
  for (std::size_t offset = 0; offset < size; offset += system.dwPageSize) memory[offset] = 0;
  return const_cast<char*>(memory);
}

void FreePrefaulted(void* memory, std::size_t) {
  if (memory != nullptr) VirtualFree(memory, 0, MEM_RELEASE);
}

}  // namespace platform
