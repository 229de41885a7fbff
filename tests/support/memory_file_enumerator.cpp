/*
 * Serves enumerations from a map of folder paths to entry lists. Opening a search copies the
 * matching entries into a record under a new handle; FindNext steps through that copy, and
 * CloseFind drops it. Later changes to the tree therefore show only in searches opened afterwards.
 * Errors and identities set by the test are kept by folder path, apart from the listings, so they
 * can be set before the folder is added.
 */
#include "tests/support/memory_file_enumerator.h"

#include <algorithm>

#include "tests/support/file_time.h"
#include "tests/support/system_errors.h"

namespace test_support {

namespace {

// Splits "a\\b\\c" into "a\\b" and "c"; a path without a backslash has no parent.
std::pair<std::u16string, std::u16string> SplitLast(const std::u16string& path) {
  const std::size_t cut = path.rfind(u'\\');
  if (cut == std::u16string::npos) return {u"", path};
  return {path.substr(0, cut), path.substr(cut + 1)};
}

}  // namespace

std::uint64_t MemoryFileEnumerator::DefaultWriteTime() {
  using namespace std::chrono;
  return FileTicks(kDefaultDay, hours{3}, minutes{4});
}

void MemoryFileEnumerator::AddFile(const std::u16string& path, std::uint64_t size,
                                   std::uint64_t writeTime) {
  std::lock_guard lock(m_mutex);
  const auto [parent, name] = SplitLast(path);
  AddFolder(parent);
  // Names are not compared with those already listed: adding the same path twice lists it twice.
  Entries(parent).push_back(Entry{name, false, size, writeTime});
}

void MemoryFileEnumerator::AddFolder(const std::u16string& path) {
  std::lock_guard lock(m_mutex);
  if (path.empty() || m_folders.contains(path)) return;
  const auto [parent, name] = SplitLast(path);
  if (!parent.empty()) {
    // The parent must be added before its listing is touched: Entries() would create it, and
    // AddFolder would then take it as present and never list it in its own parent.
    AddFolder(parent);
    Entries(parent).push_back(Entry{name, true});
  }
  Entries(path);
}

void MemoryFileEnumerator::Remove(const std::u16string& path) {
  std::lock_guard lock(m_mutex);
  const std::pair<std::u16string, std::u16string> split = SplitLast(path);
  if (auto found = m_folders.find(split.first); found != m_folders.end()) {
    std::erase_if(found->second, [&](const Entry& entry) { return entry.name == split.second; });
  }
  m_folders.erase(path);
}

std::vector<MemoryFileEnumerator::Entry>& MemoryFileEnumerator::Entries(
    const std::u16string& folder) {
  std::lock_guard lock(m_mutex);
  // Adding other folders leaves this reference valid, as std::map does not move its elements;
  // Remove() of this folder ends it.
  return m_folders[folder];
}

void MemoryFileEnumerator::SetFolderId(const std::u16string& folder, platform::FileId id) {
  std::lock_guard lock(m_mutex);
  m_ids[folder] = id;
}

void MemoryFileEnumerator::OmitDots(const std::u16string& folder) {
  std::lock_guard lock(m_mutex);
  m_withoutDots.insert(folder);
}

void MemoryFileEnumerator::SetOpenError(const std::u16string& folder, int error) {
  std::lock_guard lock(m_mutex);
  m_openErrors[folder] = error;
}

void MemoryFileEnumerator::SetReadError(const std::u16string& folder, int error) {
  std::lock_guard lock(m_mutex);
  m_readErrors[folder] = error;
}

platform::FindHandle MemoryFileEnumerator::OpenFind(const std::u16string& searchPath,
                                                    platform::FindData* data, int* error) {
  std::lock_guard lock(m_mutex);
  m_searches.push_back(searchPath);
  const auto [folder, pattern] = SplitLast(searchPath);
  *error = 0;
  // Checked before the folder is looked up, so a folder that was never added can also fail with a
  // chosen error.
  if (const auto failing = m_openErrors.find(folder); failing != m_openErrors.end()) {
    *error = failing->second;
    return platform::kInvalidFindHandle;
  }
  const auto found = m_folders.find(folder);
  if (found == m_folders.end()) {
    *error = kErrorNotFound;
    return platform::kInvalidFindHandle;
  }
  Open open{folder, {}, 0, 0};
  if (const auto failing = m_readErrors.find(folder); failing != m_readErrors.end()) {
    open.readError = failing->second;
  }
  if (!m_withoutDots.contains(folder)) {
    for (const char16_t* dots : {u".", u".."}) {
      if (platform::MatchesWildcard(dots, pattern)) open.entries.push_back(Entry{dots, true});
    }
  }
  for (const Entry& entry : found->second) {
    if (platform::MatchesWildcard(entry.name, pattern)) open.entries.push_back(entry);
  }
  // No match gives an invalid handle with the error still 0, unlike a folder that cannot be
  // opened.
  if (open.entries.empty()) return platform::kInvalidFindHandle;
  // Keeps an identity the test has set. Otherwise the number follows the map's size: with two
  // identities known, the next folder gets 3. Identities are not erased, so these numbers do not
  // repeat.
  m_ids.try_emplace(folder, platform::FileId{0, m_ids.size() + 1});
  const platform::FindHandle handle = ++m_lastHandle;
  m_open.emplace(handle, std::move(open));
  // Delivers the first entry with the opening; the list is not empty here, so this succeeds. It
  // locks the mutex again, which the recursive mutex allows.
  FindNext(handle, data, error);
  return handle;
}

bool MemoryFileEnumerator::FindNext(platform::FindHandle handle, platform::FindData* data,
                                    int* error) {
  std::lock_guard lock(m_mutex);
  *error = 0;
  const auto found = m_open.find(handle);
  if (found == m_open.end()) return false;
  Open& open = found->second;
  // A read error of 0 is the plain end of the listing; further calls give the same answer.
  if (open.next >= open.entries.size()) {
    *error = open.readError;
    return false;
  }
  const Entry& entry = open.entries[open.next++];
  *data = platform::FindData{};
  data->dwFileAttributes =
      entry.folder ? platform::kAttributeDirectory : platform::kAttributeNormal;
  // A size of 0x140000000 (5 GiB) is split into high 1 and low 0x40000000.
  data->nFileSizeHigh = static_cast<std::uint32_t>(entry.size >> 32);
  data->nFileSizeLow = static_cast<std::uint32_t>(entry.size);
  data->ftLastWriteTime = ToFileTime(entry.writeTime);
  // Longer names are cut to leave room for the terminating zero, which the cleared record already
  // holds.
  const std::size_t length = std::min<std::size_t>(entry.name.size(), platform::kMaxPath - 1);
  std::copy_n(entry.name.begin(), length, data->cFileName);
  return true;
}

void MemoryFileEnumerator::CloseFind(platform::FindHandle handle) {
  std::lock_guard lock(m_mutex);
  m_open.erase(handle);
}

bool MemoryFileEnumerator::GetFolderId(platform::FindHandle handle, platform::FileId* id) {
  std::lock_guard lock(m_mutex);
  const auto open = m_open.find(handle);
  if (open == m_open.end()) return false;
  // Looked up by path at each call, so SetFolderId also takes effect on a search already open.
  const auto known = m_ids.find(open->second.folder);
  if (known == m_ids.end()) return false;
  *id = known->second;
  return true;
}

}  // namespace test_support
