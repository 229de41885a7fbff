/*
 * Walks a folder tree depth first and hands out its files one at a time, with names relative to
 * the root. Begin opens the root and loads its first entry; Next examines the loaded entry,
 * descends into folders and stays one entry ahead of what it returned. Each open folder is a
 * level, read whole, sorted, and kept on the stacks until its entries are used up. m_hFind mirrors
 * the innermost level's handle, and its invalid value marks the end of the walk.
 */
#include "catalogue/recursive_find.h"

#include <algorithm>
#include <utility>

#include "catalogue/name_order.h"

namespace {

// One less than the limit, since Next writes a terminating zero after the relative name.
constexpr std::size_t kMaxRelativeName = platform::kMaxPath - 1;

// The view points into data, so it must not be used once Advance has overwritten m_findData.
std::u16string_view EntryName(const platform::FindData& data) {
  return std::u16string_view(data.cFileName);
}

}  // namespace

CRecursiveFind::CRecursiveFind(platform::FileEnumerator& enumerator) : m_enumerator(enumerator) {}

CRecursiveFind::~CRecursiveFind() { Close(); }

bool CRecursiveFind::Begin(const std::u16string& root, const std::u16string& pattern) {
  Close();
  m_root = root + u'\\';
  m_pattern = pattern;
  m_entered.clear();
  m_failure = {};
  m_folderError = 0;
  const Opened opened = OpenLevel(u"", false);
  // A Status converts to true on success. A root out of reach makes Begin return false with
  // m_failure left clear; other errors are recorded under the empty name.
  if (!opened.failure && !platform::IsFolderOutOfReach(opened.failure.SystemError())) {
    Fail(u"", opened.failure);
  }
  if (!opened.failure || opened.alreadyEntered) return false;
  Advance();
  return true;
}

// Ends the walk but keeps the reason: m_failure stays readable until the next Begin.
void CRecursiveFind::Fail(const std::u16string& relativeName, const platform::Status& failure) {
  Close();
  m_failure = platform::Status::System(failure.SystemError(), relativeName);
}

bool CRecursiveFind::Close() {
  m_hFind = platform::kInvalidFindHandle;
  m_findData = platform::FindData{};
  while (!m_handleStack.empty()) PopLevel();
  return true;
}

void CRecursiveFind::SetSkipHandler(
    std::function<void(const std::u16string& relativeName, catalogue::SkipReason)> handler) {
  m_skipHandler = std::move(handler);
}

// The prefix is empty for the root and otherwise ends in a backslash. Nothing is pushed unless the
// level is accepted, so after a failure or a repeat the parent is still the current level.
CRecursiveFind::Opened CRecursiveFind::OpenLevel(const std::u16string& prefix, bool skipFirst) {
  platform::FindData record;
  int error = 0;
  platform::UniqueFindHandle handle =
      m_enumerator.FindFirst(m_root + prefix + m_pattern, &record, &error);
  // On failure the walk stays on the level it was on: m_hFind is left as it is.
  if (!handle) return {platform::Status::System(error), false};
  platform::FileId id;
  // Ids stay in m_entered after a folder is left, so two sibling links to one folder list it once.
  // A folder whose id cannot be had is entered unrecorded.
  if (m_enumerator.GetFolderId(handle.Get(), &id) &&
      !m_entered.insert({id.device, id.inode}).second) {
    return {{}, true};
  }
  Level level;
  int readError = 0;
  bool more = true;
  if (skipFirst) more = m_enumerator.FindNext(handle.Get(), &record, &readError);
  for (; more; more = m_enumerator.FindNext(handle.Get(), &record, &readError)) {
    LevelEntry entry{std::u16string(EntryName(record)),
                     record.dwFileAttributes,
                     record.ftCreationTime,
                     record.ftLastAccessTime,
                     record.ftLastWriteTime,
                     record.nFileSizeHigh,
                     record.nFileSizeLow,
                     record.dwReserved0,
                     record.dwReserved1,
                     {}};
    // The call names no entry, so it must come before FindNext moves the handle on.
    m_enumerator.GetEntryId(handle.Get(), &entry.id);
    level.entries.push_back(std::move(entry));
  }
  // A level cut short by the system would leave the rest of its files out unnoticed; one whose
  // folder went away while it was read keeps what was read.
  if (readError != 0 && !platform::IsFolderOutOfReach(readError)) {
    return {platform::Status::System(readError), false};
  }
  std::sort(level.entries.begin(), level.entries.end(),
            [](const LevelEntry& a, const LevelEntry& b) {
              return catalogue::ComesBeforeInFolder(a.name, b.name);
            });
  m_hFind = handle.Get();
  m_handleStack.push_back(std::move(handle));
  m_dirStack.push_back(prefix);
  m_levels.push_back(std::move(level));
  return {};
}

// The three stacks must shrink together, as Next pairs the top prefix with the top level's entry.
void CRecursiveFind::PopLevel() {
  m_handleStack.pop_back();
  m_dirStack.pop_back();
  m_levels.pop_back();
  m_hFind = m_handleStack.empty() ? platform::kInvalidFindHandle : m_handleStack.back().Get();
}

bool CRecursiveFind::Advance() {
  // Needs at least one open level. Empty or used-up levels give way to their parents, several in a
  // row if need be.
  while (m_levels.back().next == m_levels.back().entries.size()) {
    PopLevel();
    if (m_hFind == platform::kInvalidFindHandle) return true;
  }
  // next moves on before the entry is examined: with entries a, sub, z it is already 2 while sub
  // is walked, so the parent resumes at z.
  LevelEntry& entry = m_levels.back().entries[m_levels.back().next++];
  m_findData.dwFileAttributes = entry.attributes;
  m_findData.ftCreationTime = entry.created;
  m_findData.ftLastAccessTime = entry.accessed;
  m_findData.ftLastWriteTime = entry.written;
  m_findData.nFileSizeHigh = entry.sizeHigh;
  m_findData.nFileSizeLow = entry.sizeLow;
  m_findData.dwReserved0 = entry.reserved0;
  m_findData.dwReserved1 = entry.reserved1;
  m_findId = entry.id;
  std::copy(entry.name.begin(), entry.name.end(), m_findData.cFileName);
  m_findData.cFileName[entry.name.size()] = 0;
  // Swapping gives back the name's memory now, where clear() could keep it while subfolders are
  // walked.
  std::u16string().swap(entry.name);
  return true;
}

bool CRecursiveFind::Next(catalogue::FoundFile* out) {
  while (m_hFind != platform::kInvalidFindHandle) {
    const std::u16string_view name = EntryName(m_findData);
    // Drops "." and ".." and also any other dot name, a folder with all its contents, without
    // telling the skip handler.
    if (name.empty() || name.front() == u'.') {
      Advance();
      continue;
    }
    std::u16string relative = m_dirStack.back();
    relative += name;
    const bool isFolder = (m_findData.dwFileAttributes & platform::kAttributeDirectory) != 0;
    // Such names cannot travel as a relative name without turning into another name.
    const bool hasBackslash = name.find(u'\\') != std::u16string_view::npos;
    // A folder refused here is not opened, so one handler call stands for its whole subtree.
    if (hasBackslash || relative.size() > kMaxRelativeName) {
      if (m_skipHandler) {
        m_skipHandler(relative, hasBackslash ? catalogue::SkipReason::kBackslashInName
                                             : catalogue::SkipReason::kNameTooLong);
      }
      Advance();
      continue;
    }
    // Cleared for each entry, so the error of an unreachable folder does not stick to the file
    // yielded after it.
    m_folderError = 0;
    if (isFolder) {
      const platform::FindData entry = m_findData;
      const Opened opened = OpenLevel(relative + u'\\', true);
      const int error = opened.failure.SystemError();
      if (!opened.failure && !platform::IsFolderOutOfReach(error)) {
        Fail(relative, opened.failure);
        return false;
      }
      if (opened.alreadyEntered) {
        // Entering it again would list its files once more for every link that leads there.
        m_findData = entry;
        if (m_skipHandler) m_skipHandler(relative, catalogue::SkipReason::kFolderCycle);
      }
      if (opened.failure) {
        // Moves to the new level's first entry (its "." is left out unexamined), or past the
        // folder's own entry.
        Advance();
        continue;
      }
      // The folder cannot be opened: it is yielded itself, as enumerated in its parent.
      m_findData = entry;
      m_folderError = error;
    }
    *out = m_findData;
    // Taken before Advance, which overwrites m_findId with the following entry's id.
    m_yieldedId = m_findId;
    std::copy(relative.begin(), relative.end(), out->cFileName);
    out->cFileName[relative.size()] = 0;
    Advance();
    return true;
  }
  return false;
}
