/*
 * Takes a path as absolute when it starts with a separator; the root is that one character, even
 * in "//home".
 */
#include "platform/path.h"
#include "platform/path_root.h"

namespace platform {

std::size_t PathRootLength(std::u16string_view path) {
  return !path.empty() && IsPathSeparator(path[0]) ? 1 : 0;
}

bool BackslashIsNameCharacter() { return true; }

bool IsAbsolutePath(std::u16string_view path) { return PathRootLength(path) > 0; }

}  // namespace platform
