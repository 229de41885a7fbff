#include "catalogue/exclusion_rules.h"

#include <gtest/gtest.h>

namespace {

TEST(ExclusionRulesTest, RelativePathsAgainstThePatterns) {
  struct Case {
    std::u16string path;
    bool ticked;
  } const cases[] = {
      {u"Debug\\plugin.dll", false},  // folder component
      {u"DEBUG\\plugin.dll", true},   // no all-capitals pattern
      {u"bin\\Release\\x.dll", false},
      {u"ReleaseNotes.txt", false},
      {u"calibrate.ini", false},  // "lib" anywhere
      {u"libxml2.dll", false},
      {u"x.lib", false},
      {u"Library\\a.js", true},  // capital L
      {u"form.resx", false},     // ".res" as a prefix of the extension
      {u"notes.map.txt", false},
      {u"build\\x64\\a.obj", false},
      {u"plugin.pdb", true},
      {u"plugin.dll", true},
      {u"readme.txt", true},
      {u"a.dll", true},  // a plugin folder named Debug is not part of the relative path
      {u"", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PassesExclusionRules(c.path), c.ticked) << std::string(c.path.begin(), c.path.end());
  }
}

}  // namespace
