// Large buffers and the address space they come from.
#ifndef FERROBOX_PLATFORM_MEMORY_H_
#define FERROBOX_PLATFORM_MEMORY_H_

#include <cstddef>

namespace platform {

// The address space a process of this build may count on: 2 GiB in a 32-bit process (what a
// 32-bit Windows program gets by default), 128 TiB in a 64-bit one. Defaults that scale with
// memory take a fraction of this, so that a 32-bit build keeps room for everything else.
inline constexpr std::size_t kAddressSpaceBytes =
    sizeof(void*) >= 8 ? std::size_t{1} << (8 * sizeof(void*) - 17) : std::size_t{1} << 31;

// Memory of at least size bytes with every page already mapped (the first touch of a fresh page
// is expensive on some systems, so such buffers are mapped once and reused); nullptr when none is
// left. Thread-safe.
void* AllocatePrefaulted(std::size_t size);
// Gives back what AllocatePrefaulted returned, with the same size; nullptr is ignored.
void FreePrefaulted(void* memory, std::size_t size);

}  // namespace platform

#endif  // FERROBOX_PLATFORM_MEMORY_H_
