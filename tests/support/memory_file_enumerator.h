// A folder tree in memory behind the file enumeration interface, so that the layers above are
// tested without the disk and with the enumeration order the test chooses.
#ifndef FERROBOX_TESTS_SUPPORT_MEMORY_FILE_ENUMERATOR_H_
#define FERROBOX_TESTS_SUPPORT_MEMORY_FILE_ENUMERATOR_H_

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/find_file.h"

namespace test_support {

// Folders are named by their full backslash-separated path ("R", "R\\lib"); a search path names
// its folder by everything before its last backslash, unchanged ("Q\\\\*.*" searches "Q\\").
// Each folder yields "." and ".." first, then its entries in the order they were added. Folders
// that were never added cannot be opened. Any thread; a walk may run while an abandoned one winds
// down, as on the system.
class MemoryFileEnumerator : public platform::FileEnumerator {
 public:
  static constexpr std::chrono::year_month_day kDefaultDay{std::chrono::year{2020} /
                                                           std::chrono::January / 2};

  struct Entry {
    std::u16string name;
    bool folder = false;
    std::uint64_t size = 0;
    std::uint64_t writeTime = DefaultWriteTime();  // file-time ticks
  };

  // 2020-01-02 03:04 UTC.
  static std::uint64_t DefaultWriteTime();

  // Adds a file to its folder, adding the folders above it as needed.
  void AddFile(const std::u16string& path, std::uint64_t size = 0,
               std::uint64_t writeTime = DefaultWriteTime());
  // Adds a folder (and those above it) unless it exists.
  void AddFolder(const std::u16string& path);
  // Takes the entry out of its folder's listing; a folder can no longer be opened.
  void Remove(const std::u16string& path);
  // The listing of a folder, made (empty) when it does not exist; the test may edit it.
  std::vector<Entry>& Entries(const std::u16string& folder);

  // The folder's identity for GetFolderId. Without one, each folder has an identity of its own.
  void SetFolderId(const std::u16string& folder, platform::FileId id);
  // The folder's enumeration yields no "." and ".." entries.
  void OmitDots(const std::u16string& folder);

  // Opening the folder fails with the system's error number error.
  void SetOpenError(const std::u16string& folder, int error);
  // Reading the folder fails with error once its entries are delivered, instead of ending.
  void SetReadError(const std::u16string& folder, int error);

  int OpenHandles() const {
    std::lock_guard lock(m_mutex);
    return static_cast<int>(m_open.size());
  }
  const std::vector<std::u16string>& Searches() const { return m_searches; }

  bool FindNext(platform::FindHandle handle, platform::FindData* data, int* error) override;
  bool GetFolderId(platform::FindHandle handle, platform::FileId* id) override;

 private:
  platform::FindHandle OpenFind(const std::u16string& searchPath, platform::FindData* data,
                                int* error) override;
  void CloseFind(platform::FindHandle handle) override;

  struct Open {
    std::u16string folder;
    std::vector<Entry> entries;
    std::size_t next = 0;
    int readError = 0;
  };

  // Recursive: the additions call one another.
  mutable std::recursive_mutex m_mutex;
  std::map<std::u16string, std::vector<Entry>> m_folders;
  std::map<std::u16string, platform::FileId> m_ids;  // set by the test or at first opening
  std::set<std::u16string> m_withoutDots;
  std::map<std::u16string, int> m_openErrors;
  std::map<std::u16string, int> m_readErrors;
  std::map<platform::FindHandle, Open> m_open;
  platform::FindHandle m_lastHandle = 0;
  std::vector<std::u16string> m_searches;
};

}  // namespace test_support

#endif  // FERROBOX_TESTS_SUPPORT_MEMORY_FILE_ENUMERATOR_H_
