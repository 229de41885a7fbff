#include "platform/path.h"

#include <vector>

#include "platform/path_root.h"

namespace platform {

bool IsPathSeparator(char16_t c) { return c == u'\\' || c == u'/'; }

std::u16string JoinPath(std::u16string_view folder, std::u16string_view relative) {
  std::u16string joined(folder);
  if (!joined.empty() && !IsPathSeparator(joined.back())) joined += u'\\';
  joined += relative;
  return joined;
}

std::u16string LastPathComponent(std::u16string_view path) {
  // A root's own text ("C:", a share's name) is no component: it would end up in entry names.
  const std::size_t root = PathRootLength(path);
  std::size_t end = path.size();
  while (end > root && IsPathSeparator(path[end - 1])) --end;
  std::size_t begin = end;
  while (begin > root && !IsPathSeparator(path[begin - 1])) --begin;
  return std::u16string(path.substr(begin, end - begin));
}

std::u16string ParentPath(std::u16string_view path) {
  const std::size_t cut = path.find_last_of(u"\\/");
  if (cut == std::u16string_view::npos) return {};
  // The parent of a root's only child is the root itself, separator kept.
  const std::size_t root = PathRootLength(path);
  return std::u16string(path.substr(0, cut < root ? root : cut));
}

std::u16string NormalPath(std::u16string_view path) {
  const std::size_t rootLength = PathRootLength(path);
  std::u16string root(path.substr(0, rootLength));
  for (char16_t& c : root) {
    if (IsPathSeparator(c)) c = u'\\';
  }
  // A drive without a separator ("C:dir") is relative to that drive's current folder.
  const bool rooted = rootLength > 0 && !(rootLength == 2 && path[1] == u':');
  std::vector<std::u16string_view> parts;
  std::size_t begin = rootLength;
  while (begin <= path.size()) {
    std::size_t end = begin;
    while (end < path.size() && !IsPathSeparator(path[end])) ++end;
    const std::u16string_view part = path.substr(begin, end - begin);
    if (part == u"..") {
      if (!parts.empty() && parts.back() != u"..") {
        parts.pop_back();
      } else if (!rooted) {
        parts.push_back(part);
      }
    } else if (!part.empty() && part != u".") {
      parts.push_back(part);
    }
    begin = end + 1;
  }
  std::u16string normal = root;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) normal += u'\\';
    normal += parts[i];
  }
  return normal;
}

}  // namespace platform
