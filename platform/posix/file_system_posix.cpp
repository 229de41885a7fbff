#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "platform/file_system.h"
#include "platform/text.h"

namespace platform {
namespace {

bool IsSeparator(char16_t c) { return c == u'\\' || c == u'/'; }

}  // namespace

std::string NativePath(std::u16string_view path) {
  std::string native = Utf16ToUtf8(path);
  for (char& c : native) {
    if (c == '\\') c = '/';
  }
  return native;
}

std::u16string JoinPath(std::u16string_view folder, std::u16string_view relative) {
  std::u16string joined(folder);
  if (!joined.empty() && !IsSeparator(joined.back())) joined += u'\\';
  joined += relative;
  return joined;
}

std::u16string LastPathComponent(std::u16string_view path) {
  std::size_t end = path.size();
  while (end > 0 && IsSeparator(path[end - 1])) --end;
  std::size_t begin = end;
  while (begin > 0 && !IsSeparator(path[begin - 1])) --begin;
  return std::u16string(path.substr(begin, end - begin));
}

std::u16string ParentPath(std::u16string_view path) {
  const std::size_t cut = path.find_last_of(u"\\/");
  if (cut == std::u16string_view::npos) return {};
  return std::u16string(path.substr(0, cut == 0 ? 1 : cut));
}

bool FileExists(std::u16string_view path) {
  struct stat st;
  return stat(NativePath(path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool RemoveFile(std::u16string_view path) {
  return !path.empty() && unlink(NativePath(path).c_str()) == 0;
}

std::u16string CreateUniqueFile(std::u16string_view folder, std::u16string_view prefix,
                                std::u16string_view suffix) {
  std::string base;
  if (folder.empty()) {
    std::error_code error;
    base = std::filesystem::temp_directory_path(error).string();
    if (error) base = "/tmp";
  } else {
    base = NativePath(folder);
  }
  if (!base.empty() && base.back() != '/') base += '/';
  const std::string suffix8 = Utf16ToUtf8(suffix);
  std::string templ = base + Utf16ToUtf8(prefix) + "XXXXXX" + suffix8;
  const int fd = mkostemps(templ.data(), static_cast<int>(suffix8.size()), O_CLOEXEC);
  if (fd < 0) return {};
  close(fd);
  return Utf8ToUtf16(templ);
}

bool ReplaceFile(std::u16string_view from, std::u16string_view to) {
  return std::rename(NativePath(from).c_str(), NativePath(to).c_str()) == 0;
}

bool IsSameFile(std::u16string_view a, std::u16string_view b) {
  struct stat sa, sb;
  return stat(NativePath(a).c_str(), &sa) == 0 && stat(NativePath(b).c_str(), &sb) == 0 &&
         sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

}  // namespace platform
