#include "platform/path.h"

#include <vector>

namespace platform {

bool IsPathSeparator(char16_t c) { return c == u'\\' || c == u'/'; }

std::u16string JoinPath(std::u16string_view folder, std::u16string_view relative) {
  std::u16string joined(folder);
  if (!joined.empty() && !IsPathSeparator(joined.back())) joined += u'\\';
  joined += relative;
  return joined;
}

std::u16string LastPathComponent(std::u16string_view path) {
  std::size_t end = path.size();
  while (end > 0 && IsPathSeparator(path[end - 1])) --end;
  std::size_t begin = end;
  while (begin > 0 && !IsPathSeparator(path[begin - 1])) --begin;
  return std::u16string(path.substr(begin, end - begin));
}

std::u16string ParentPath(std::u16string_view path) {
  const std::size_t cut = path.find_last_of(u"\\/");
  if (cut == std::u16string_view::npos) return {};
  return std::u16string(path.substr(0, cut == 0 ? 1 : cut));
}

bool IsAbsolutePath(std::u16string_view path) { return !path.empty() && IsPathSeparator(path[0]); }

std::u16string NormalPath(std::u16string_view path) {
  const bool rooted = IsAbsolutePath(path);
  std::vector<std::u16string_view> parts;
  std::size_t begin = 0;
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
  std::u16string normal = rooted ? u"\\" : u"";
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) normal += u'\\';
    normal += parts[i];
  }
  return normal;
}

}  // namespace platform
