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
  return OpenLevel(u"");
}

bool CRecursiveFind::Close() {
  m_hFind = platform::kInvalidFindHandle;
  m_findData = platform::FindData{};
  while (!m_handleStack.empty()) {
    m_enumerator.FindClose(m_handleStack.back());
    m_handleStack.pop_back();
    m_dirStack.pop_back();
    m_idStack.pop_back();
  }
  return true;
}

void CRecursiveFind::SetSkipHandler(
    std::function<void(const std::u16string& relativeName, SkipReason)> handler) {
  m_skipHandler = std::move(handler);
}

bool CRecursiveFind::OpenLevel(const std::u16string& prefix) {
  m_hFind = m_enumerator.FindFirst(m_root + prefix + m_pattern, &m_findData);
  if (m_hFind == platform::kInvalidFindHandle) return false;
  platform::FolderId id;
  if (!m_enumerator.GetFolderId(m_hFind, &id)) id = platform::FolderId{};
  m_handleStack.push_back(m_hFind);
  m_dirStack.push_back(prefix);
  m_idStack.push_back(id);
  return true;
}

bool CRecursiveFind::Advance() {
  while (!m_enumerator.FindNext(m_hFind, &m_findData)) {
    m_enumerator.FindClose(m_hFind);
    m_handleStack.pop_back();
    m_dirStack.pop_back();
    m_idStack.pop_back();
    if (m_handleStack.empty()) {
      m_hFind = platform::kInvalidFindHandle;
      return true;
    }
    m_hFind = m_handleStack.back();
  }
  return true;
}

// The deepest level was just opened: true when the same folder is already open above it, which
// only a link back up the tree can cause.
bool CRecursiveFind::IsOpenOnWalkPath(platform::FindHandle handle) {
  platform::FolderId id;
  if (!m_enumerator.GetFolderId(handle, &id)) return false;
  return std::find(m_idStack.begin(), m_idStack.end() - 1, id) != m_idStack.end() - 1;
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
    if (isFolder) {
      const platform::FindData entry = m_findData;
      if (OpenLevel(relative + u'\\')) {
        if (IsOpenOnWalkPath(m_hFind)) {
          m_enumerator.FindClose(m_hFind);
          m_handleStack.pop_back();
          m_dirStack.pop_back();
          m_idStack.pop_back();
          m_hFind = m_handleStack.back();
          if (m_skipHandler) m_skipHandler(relative, SkipReason::kFolderCycle);
        }
        // Consumes the new level's "." entry unexamined, or the looping folder's entry.
        Advance();
        continue;
      }
      // The folder cannot be opened: it is yielded itself, as enumerated in its parent.
      m_hFind = m_handleStack.back();
      m_findData = entry;
    }
    *out = m_findData;
    std::copy(relative.begin(), relative.end(), out->cFileName);
    out->cFileName[relative.size()] = 0;
    Advance();
    return true;
  }
  return false;
}
