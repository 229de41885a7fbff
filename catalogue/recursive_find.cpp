#include "catalogue/recursive_find.h"

#include <algorithm>

namespace {

constexpr std::size_t kMaxRelativeName = platform::kMaxPath - 1;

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
  m_failure = 0;
  m_failedFolder.clear();
  m_folderError = 0;
  int error = 0;
  const Opened opened = OpenLevel(u"", &error);
  if (opened == Opened::kFailed && !platform::IsFolderOutOfReach(error)) Fail(u"", error);
  return opened == Opened::kYes;
}

int CRecursiveFind::Failure(std::u16string* relativeName) const {
  if (relativeName != nullptr) *relativeName = m_failedFolder;
  return m_failure;
}

void CRecursiveFind::Fail(const std::u16string& relativeName, int error) {
  Close();
  m_failure = error;
  m_failedFolder = relativeName;
}

bool CRecursiveFind::Close() {
  m_hFind = platform::kInvalidFindHandle;
  m_findData = platform::FindData{};
  while (!m_handleStack.empty()) PopLevel();
  return true;
}

void CRecursiveFind::SetSkipHandler(
    std::function<void(const std::u16string& relativeName, SkipReason)> handler) {
  m_skipHandler = std::move(handler);
}

CRecursiveFind::Opened CRecursiveFind::OpenLevel(const std::u16string& prefix, int* error) {
  const platform::FindHandle handle =
      m_enumerator.FindFirst(m_root + prefix + m_pattern, &m_findData, error);
  // On failure the walk stays on the level it was on: m_hFind is left as it is.
  if (handle == platform::kInvalidFindHandle) return Opened::kFailed;
  platform::FolderId id;
  if (m_enumerator.GetFolderId(handle, &id) && !m_entered.insert({id.device, id.inode}).second) {
    m_enumerator.FindClose(handle);
    return Opened::kAlreadyEntered;
  }
  m_hFind = handle;
  m_handleStack.push_back(handle);
  m_dirStack.push_back(prefix);
  return Opened::kYes;
}

void CRecursiveFind::PopLevel() {
  m_enumerator.FindClose(m_handleStack.back());
  m_handleStack.pop_back();
  m_dirStack.pop_back();
  m_hFind = m_handleStack.empty() ? platform::kInvalidFindHandle : m_handleStack.back();
}

bool CRecursiveFind::Advance() {
  int error = 0;
  while (!m_enumerator.FindNext(m_hFind, &m_findData, &error)) {
    // A level cut short by the system would leave the rest of its files out unnoticed.
    if (!platform::IsFolderOutOfReach(error)) {
      std::u16string folder = m_dirStack.back();
      if (!folder.empty()) folder.pop_back();
      Fail(folder, error);
      return true;
    }
    PopLevel();
    if (m_hFind == platform::kInvalidFindHandle) return true;
  }
  return true;
}

bool CRecursiveFind::Next(FoundFile* out) {
  while (m_hFind != platform::kInvalidFindHandle) {
    const std::u16string_view name = EntryName(m_findData);
    if (name.empty() || name.front() == u'.') {
      Advance();
      continue;
    }
    std::u16string relative = m_dirStack.back();
    relative += name;
    const bool isFolder = (m_findData.dwFileAttributes & platform::kAttributeDirectory) != 0;
    // Such names cannot travel as a relative name without turning into another name.
    const bool hasBackslash = name.find(u'\\') != std::u16string_view::npos;
    if (hasBackslash || relative.size() > kMaxRelativeName) {
      if (m_skipHandler) {
        m_skipHandler(relative,
                      hasBackslash ? SkipReason::kBackslashInName : SkipReason::kNameTooLong);
      }
      Advance();
      continue;
    }
    m_folderError = 0;
    if (isFolder) {
      const platform::FindData entry = m_findData;
      int error = 0;
      const Opened opened = OpenLevel(relative + u'\\', &error);
      if (opened == Opened::kFailed && !platform::IsFolderOutOfReach(error)) {
        Fail(relative, error);
        return false;
      }
      if (opened == Opened::kAlreadyEntered) {
        // Entering it again would list its files once more for every link that leads there.
        m_findData = entry;
        if (m_skipHandler) m_skipHandler(relative, SkipReason::kFolderCycle);
      }
      if (opened != Opened::kFailed) {
        // Consumes the new level's "." entry unexamined, or the folder's own entry.
        Advance();
        continue;
      }
      // The folder cannot be opened: it is yielded itself, as enumerated in its parent.
      m_findData = entry;
      m_folderError = error;
    }
    *out = m_findData;
    std::copy(relative.begin(), relative.end(), out->cFileName);
    out->cFileName[relative.size()] = 0;
    Advance();
    return true;
  }
  return false;
}
