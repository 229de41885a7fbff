// The operating-system services the ZIP writer needs: reading source files by offset and
// allocating large buffers whose pages are mapped up front (the first touch of a fresh page is
// expensive on some systems, so buffers are mapped once and reused).
#ifndef FERROBOX_PACKAGING_ZIP_FILE_IO_H_
#define FERROBOX_PACKAGING_ZIP_FILE_IO_H_

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <memory>
#include <string>

namespace packaging {

// Why a source could not be used: an errno value, or this one for a folder or special file.
inline constexpr int kNotRegularFile = -1;

// A folder held open so that the files in it are found by their bare names: the system then walks
// one path component per file instead of the whole path. Thread-safe.
class SourceFolder {
 public:
  // nullptr when the folder cannot be opened, or when maxOpen folders are held open already in
  // the process (so that the writer never crowds out the process's other files).
  static std::shared_ptr<SourceFolder> Open(const std::string& nativePath, int maxOpen);

  // How many folders a writer may hold open when the process may open openFileLimit files.
  static int MaxOpenFor(std::size_t openFileLimit);
  ~SourceFolder();
  SourceFolder(const SourceFolder&) = delete;
  SourceFolder& operator=(const SourceFolder&) = delete;

  int descriptor() const { return m_descriptor; }

 private:
  explicit SourceFolder(int descriptor) : m_descriptor(descriptor) {}
  int m_descriptor;
};

// Where a source file is: name within folder, or a whole native path when folder is null.
struct SourceLocation {
  std::shared_ptr<SourceFolder> folder;
  std::string name;
};

// A source file open for reading. Reads by offset, so several threads may read one file at once.
class SourceFile {
 public:
  // Opens a regular file (or a link to one) for reading. nullptr when it cannot be opened or is
  // not a regular file, with *error saying why.
  static std::unique_ptr<SourceFile> Open(const SourceLocation& location, int* error);
  // Opens a file whose size was just looked up (StatSourceFile) without asking for it again, one
  // system call fewer per file; size() is then listedSize. Should a special file have taken the
  // regular file's place meanwhile, reading it fails instead of blocking.
  static std::unique_ptr<SourceFile> OpenListed(const SourceLocation& location,
                                                std::uint64_t listedSize, int* error);

  // The file's size now, asked of the system; false when that fails.
  bool CurrentSize(std::uint64_t* size) const;
  ~SourceFile();
  SourceFile(const SourceFile&) = delete;
  SourceFile& operator=(const SourceFile&) = delete;

  std::uint64_t size() const { return m_size; }
  std::time_t modified() const { return m_modified; }

  // Reads up to size bytes at offset, fewer only at the end of the file. Returns the count read,
  // or -1 on a read error with *error saying why.
  long long ReadAt(std::uint64_t offset, void* buffer, std::size_t size, int* error) const;

 private:
  SourceFile(int descriptor, std::uint64_t size, std::time_t modified)
      : m_descriptor(descriptor), m_size(size), m_modified(modified) {}

  int m_descriptor;
  std::uint64_t m_size;
  std::time_t m_modified;
};

// Size and modification time of a regular file (or a link to one) without opening it. false
// when there is no such file, with *error saying why.
bool StatSourceFile(const SourceLocation& location, std::uint64_t* size, std::time_t* modified,
                    int* error);

// True when a source failing with error is simply not there for this user (gone, not
// permitted, or not a regular file), rather than the system failing to read it.
bool IsMissingSource(int error);

// "Version made by" (host system in the high byte) and the external attributes of a regular
// file, as the usual archiver of this system writes them; readers pick the name encoding and
// the permissions of extracted files from these.
std::uint16_t ArchiveVersionMadeBy();
std::uint32_t ArchiveFileAttributes();

// Memory of at least size bytes with every page already mapped; nullptr when none is left.
void* AllocatePrefaulted(std::size_t size);
void FreePrefaulted(void* memory, std::size_t size);

}  // namespace packaging

#endif  // FERROBOX_PACKAGING_ZIP_FILE_IO_H_
