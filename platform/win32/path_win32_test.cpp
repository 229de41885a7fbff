#include <gtest/gtest.h>

#include "platform/file_system.h"
#include "platform/path.h"
#include "platform/text.h"
#include "platform/win32/win32.h"

namespace {

// A path is absolute only with a drive and a separator, or as a share; "\dir" and "C:dir" hang on
// the current drive and its current folder. A root has no last component: "C:" once named the
// package of a plugin folder at a drive root and went into its entry names.
TEST(Win32PathTest, DrivesAndSharesAreRoots) {
  struct Case {
    std::u16string path, normal, parent, last;
    bool absolute;
  } const cases[] = {
      {u"C:\\work\\demo", u"C:\\work\\demo", u"C:\\work", u"demo", true},
      {u"c:/work/../demo/", u"c:\\demo", u"c:/work/../demo", u"demo", true},
      {u"C:\\demo", u"C:\\demo", u"C:\\", u"demo", true},
      {u"C:\\..", u"C:\\", u"C:\\", u"..", true},
      {u"C:\\", u"C:\\", u"C:\\", u"", true},
      {u"P:\\.", u"P:\\", u"P:\\", u".", true},
      {u"P:/", u"P:\\", u"P:/", u"", true},
      {u"P:", u"P:", u"", u"", false},
      {u"\\\\server\\share\\demo\\..\\x", u"\\\\server\\share\\x", u"\\\\server\\share\\demo\\..",
       u"x", true},
      {u"\\\\server\\share\\..", u"\\\\server\\share\\", u"\\\\server\\share\\", u"..", true},
      {u"\\\\server\\share", u"\\\\server\\share", u"\\\\server\\share", u"", true},
      {u"\\work\\demo", u"\\work\\demo", u"\\work", u"demo", false},
      {u"C:demo\\..\\..", u"C:..", u"C:demo\\..", u"..", false},
      {u"demo", u"demo", u"", u"demo", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(platform::Utf16ToUtf8(c.path));
    EXPECT_EQ(platform::NormalPath(c.path), c.normal);
    EXPECT_EQ(platform::ParentPath(c.path), c.parent);
    EXPECT_EQ(platform::LastPathComponent(c.path), c.last);
    EXPECT_EQ(platform::IsAbsolutePath(c.path), c.absolute);
  }
  EXPECT_EQ(platform::NativePath(u"C:/a/b\\c.txt"), "C:\\a\\b\\c.txt");
  EXPECT_FALSE(platform::BackslashIsNameCharacter());
}

TEST(Win32PathTest, AbsolutePathResolvesAgainstTheCurrentDrive) {
  EXPECT_EQ(platform::AbsolutePath(u"C:\\a\\.\\b\\..\\c\\"), u"C:\\a\\c");
  EXPECT_EQ(platform::AbsolutePath(u"C:/"), u"C:\\");
  const std::u16string relative = platform::AbsolutePath(u"demo\\x");
  EXPECT_TRUE(platform::IsAbsolutePath(relative));
  EXPECT_TRUE(relative.ends_with(u"\\demo\\x"));
}

// Paths of 260 characters and more failed silently on Windows (Wine has no such limit, so only
// the path handed to the system shows it): from the classic limit on, the extended form.
TEST(Win32PathTest, LongPathsReachTheSystemInTheExtendedForm) {
  using platform::win32::WidePath;
  const std::u16string name(100, u'n');
  const std::u16string deep = name + u"\\" + name + u"\\" + name;  // 302 units
  const auto wide = [](std::u16string_view text) { return std::wstring(text.begin(), text.end()); };
  struct Case {
    const char* name;
    std::u16string path;
    std::wstring system;
  } const cases[] = {
      {"short", u"C:/work/demo/a.txt", L"C:\\work\\demo\\a.txt"},
      {"drive", u"C:\\" + deep, L"\\\\?\\C:\\" + wide(deep)},
      {"slashes and dots", u"C:/x/../" + name + u"/./" + name + u"/" + name,
       L"\\\\?\\C:\\" + wide(deep)},
      {"share", u"\\\\server\\share\\" + deep, L"\\\\?\\UNC\\server\\share\\" + wide(deep)},
      {"already extended", u"\\\\?\\C:\\" + deep, L"\\\\?\\C:\\" + wide(deep)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(WidePath(c.path), c.system);
  }
  // Just below the limit a path stays classic; at it, it turns.
  const std::u16string below =
      u"C:\\" + std::u16string(platform::win32::kClassicPathLimit - 4, u'b');
  EXPECT_EQ(WidePath(below), wide(below));
  EXPECT_EQ(WidePath(below + u"b"), L"\\\\?\\" + wide(below + u"b"));
  // A relative one is made absolute first, against the current folder.
  const std::wstring relative = WidePath(deep);
  EXPECT_TRUE(relative.starts_with(L"\\\\?\\"));
  EXPECT_TRUE(relative.ends_with(L"\\" + wide(deep)));
}

}  // namespace
