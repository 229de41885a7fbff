// How each system's paths begin; private to platform/.
#ifndef FERROBOX_PLATFORM_PATH_ROOT_H_
#define FERROBOX_PLATFORM_PATH_ROOT_H_

#include <cstddef>
#include <string_view>

namespace platform {

// The length of the root that path begins with, separators after it included ("/" on POSIX;
// "C:\", "\\server\share\" or "\" on Windows); 0 for a relative path.
std::size_t PathRootLength(std::u16string_view path);

}  // namespace platform

#endif  // FERROBOX_PLATFORM_PATH_ROOT_H_
