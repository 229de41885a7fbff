// How a package is named after its plugin folder: the top folder inside the archive, the path the
// save dialog proposes and ferrobox-cli's default package all come from PackageFolderName.
#ifndef FERROBOX_PACKAGING_PACKAGE_PATH_H_
#define FERROBOX_PACKAGING_PACKAGE_PATH_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace packaging {

// Save dialogs hold a file name of at most this many code units.
inline constexpr std::size_t kMaxPackagePath = 259;

// The plugin folder's name: the last component of the folder once "." and ".." components are
// resolved lexically and trailing separators removed ("/w/demo/" and "/w/demo/x/.." both give
// "demo"). Empty when there is none: an empty folder, a root, or a relative path that climbs
// above itself.
std::u16string PackageFolderName(std::u16string_view folder);

// The package path the save dialog proposes for a plugin folder: the folder without trailing
// separators, a backslash, PackageFolderName and ".zip", so D:\work\demo\ gives
// D:\work\demo\demo.zip. When that exceeds kMaxPackagePath code units, the bare file name
// (name + ".zip") is proposed instead; empty when the folder has no name or even that is too long.
std::u16string ProposedPackagePath(std::u16string_view folder);

}  // namespace packaging

#endif  // FERROBOX_PACKAGING_PACKAGE_PATH_H_
