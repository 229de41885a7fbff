// File services the logic needs beyond enumeration. Paths are UTF-16; within them a backslash
// always separates components (the native separator is accepted too). Every function may be
// called from any thread.
#ifndef FERROBOX_PLATFORM_FILE_SYSTEM_H_
#define FERROBOX_PLATFORM_FILE_SYSTEM_H_

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/file_id.h"
#include "platform/path.h"
#include "platform/status.h"

namespace platform {

// The path in the operating system's own form and encoding (on POSIX: '/' separators, UTF-8).
std::string NativePath(std::u16string_view path);

// The path made absolute against the process's working folder (and drive), with "." and ".."
// resolved lexically, in the system's own form (native separators), and without a trailing
// separator unless it is a root.
std::u16string AbsolutePath(std::u16string_view path);

// True when a folder (or a link to one) exists at path.
bool FolderExists(std::u16string_view path);

// True when a folder (or a link to one) exists at path and this user may list and enter it.
bool IsReadableFolder(std::u16string_view path);

// True when a regular file (or a link to one) exists at path.
bool FileExists(std::u16string_view path);

// Reads the whole regular file at path into content. False, with content of no use, when path
// names no regular file, cannot be read, or holds more than maxSize bytes. Never blocks on opening
// (a FIFO or device at path is refused, not waited for).
bool ReadWholeFile(std::u16string_view path, std::size_t maxSize, std::string* content);

// Removes a file; false when it could not be removed (a missing file included).
bool RemoveFile(std::u16string_view path);

enum class FileAccess {
  kOwnerOnly,  // private scratch files
  kShared,     // files the user keeps: the usual permissions of a new file
};

// Creates a new, empty file that did not exist before, named prefix + random part + suffix, in
// folder (the system's temporary folder when folder is empty), and sets *path to its path. Where
// that name would exceed the system's file-name limit, the prefix is shortened from its end
// (keeping its first character). kSystem naming folder on failure. Thread-safe.
Status CreateUniqueFile(std::u16string_view folder, std::u16string_view prefix,
                        std::u16string_view suffix, FileAccess access, std::u16string* path);

// The identity of the file or folder at path, links followed. False when nothing is there or it
// cannot be reached. Needs no read access to the file.
bool IdentifyFile(std::u16string_view path, FileId* id);

// True when path's last component is itself a link (a symbolic link, or on Windows any reparse
// point: a junction too), whatever it leads to.
bool IsLink(std::u16string_view path);

// The absolute path of what path finally names, as the system gives it: links (and on Windows
// junctions and letter case) resolved. Empty when nothing is there or it cannot be reached.
std::u16string FinalPath(std::u16string_view path);

// Where writing to path lands: symbolic links are followed to the name they finally point at,
// which need not exist yet, and put in *resolved. Fails with kFolderNotFile or kNotRegularFile when
// that name exists and is a folder, or a device or pipe; kSystem when a link cannot be read or the
// system cannot say what is there.
Status ResolveDestination(std::u16string_view path, std::u16string* resolved);

// Puts the finished file from in place of to, so that after a crash to holds either its old or its
// new content: from is flushed to the disk and given the permissions of the file it replaces, then
// renamed over to, then the folder is flushed. A hard link to the old file keeps the old content.
// kSystem on failure (naming from when flushing it failed, to otherwise); from is then still there.
Status PublishFile(std::u16string_view from, std::u16string_view to);

// Reads up to size bytes from the start of the regular file at path into bytes (fewer when the
// file is shorter). False when path is no regular file or cannot be read; never waits on a pipe
// or a device.
bool ReadFileStart(std::u16string_view path, std::size_t size, std::string* bytes);

}  // namespace platform

#endif  // FERROBOX_PLATFORM_FILE_SYSTEM_H_
