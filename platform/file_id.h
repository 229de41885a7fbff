// FileId: a file or folder as the file system identifies it, whatever name reaches it.
#ifndef FERROBOX_PLATFORM_FILE_ID_H_
#define FERROBOX_PLATFORM_FILE_ID_H_

#include <cstdint>

namespace platform {

// Device and inode on POSIX; volume serial number and file index on Windows. Two names with the
// same FileId are one file: hard links, symbolic links, junctions and other letter cases cannot
// hide it. All zero means unknown.
struct FileId {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  bool Known() const { return device != 0 || inode != 0; }
  friend bool operator==(const FileId&, const FileId&) = default;
};

}  // namespace platform

#endif  // FERROBOX_PLATFORM_FILE_ID_H_
