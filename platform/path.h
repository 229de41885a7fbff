// Path rules that hold on every system: the product's paths are UTF-16 with a backslash between
// components, and the native separator is accepted wherever a path is read.
#ifndef FERROBOX_PLATFORM_PATH_H_
#define FERROBOX_PLATFORM_PATH_H_

#include <string>
#include <string_view>

namespace platform {

// True for either separator.
bool IsPathSeparator(char16_t c);

// Joins a folder and a backslash-separated relative name with one separator.
std::u16string JoinPath(std::u16string_view folder, std::u16string_view relative);

// The last non-empty component of a path (either separator) after its root; empty when there is
// none ("/", "C:\\", "C:", "\\\\server\\share").
std::u16string LastPathComponent(std::u16string_view path);

// The folder part of a path: everything before its last separator ("" when there is none).
std::u16string ParentPath(std::u16string_view path);

// True where a backslash may stand inside a file name (POSIX): such a name cannot be one of the
// product's paths, which read every backslash as a separator.
bool BackslashIsNameCharacter();

// True when the path starts at a root, so that it means the same file whatever the process's
// working folder is: a leading separator on POSIX; a drive and a separator ("C:\\") or a share
// ("\\\\server\\share") on Windows.
bool IsAbsolutePath(std::u16string_view path);

// The path with empty and "." components dropped and each ".." taken off with the component before
// it, lexically (links are not followed); a ".." above a root is dropped. Components are joined by
// backslashes, with a leading one for a rooted path; the root alone is "\\", and a relative path
// that reduces to nothing is "".
std::u16string NormalPath(std::u16string_view path);

}  // namespace platform

#endif  // FERROBOX_PLATFORM_PATH_H_
