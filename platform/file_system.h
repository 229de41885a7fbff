// File services the logic needs beyond enumeration. Paths are UTF-16; within them a backslash
// always separates components (the native separator is accepted too).
#ifndef FERROBOX_PLATFORM_FILE_SYSTEM_H_
#define FERROBOX_PLATFORM_FILE_SYSTEM_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

// The path in the operating system's own form and encoding (on POSIX: '/' separators, UTF-8).
std::string NativePath(std::u16string_view path);

// Joins a folder and a backslash-separated relative name with one separator.
std::u16string JoinPath(std::u16string_view folder, std::u16string_view relative);

// The last non-empty component of a path (either separator); empty when there is none ("/").
std::u16string LastPathComponent(std::u16string_view path);

// The folder part of a path: everything before its last separator ("" when there is none).
std::u16string ParentPath(std::u16string_view path);

// True when a regular file (or a link to one) exists at path.
bool FileExists(std::u16string_view path);

// Reads the whole regular file at path into content. False, with content of no use, when path
// names no regular file, cannot be read, or holds more than maxSize bytes. Never blocks on opening
// (a FIFO or device at path is refused, not waited for).
bool ReadWholeFile(std::u16string_view path, std::size_t maxSize, std::string* content);

// Makes the regular file at path hold exactly content, creating it (with the usual permissions of
// a new file) when it does not exist. False when path names something other than a regular file or
// the content could not be written in full; a file already there may then be left truncated.
bool WriteWholeFile(std::u16string_view path, std::string_view content);

// Removes a file; false when it could not be removed (a missing file included).
bool RemoveFile(std::u16string_view path);

enum class FileAccess {
  kOwnerOnly,  // private scratch files
  kShared,     // files the user keeps: the usual permissions of a new file
};

// Creates a new, empty file that did not exist before, named prefix + random part + suffix, in
// folder (the system's temporary folder when folder is empty). Returns its path, or an empty
// string on failure. Thread-safe.
std::u16string CreateUniqueFile(std::u16string_view folder, std::u16string_view prefix,
                                std::u16string_view suffix,
                                FileAccess access = FileAccess::kOwnerOnly);

// Moves from over to, replacing an existing file atomically where the system allows it.
bool ReplaceFile(std::u16string_view from, std::u16string_view to);

// True when both paths name the same existing file (same device and file number).
bool IsSameFile(std::u16string_view a, std::u16string_view b);

}  // namespace platform

#endif  // FERROBOX_PLATFORM_FILE_SYSTEM_H_
