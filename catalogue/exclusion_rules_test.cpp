#include "catalogue/exclusion_rules.h"

#include <gtest/gtest.h>

#include <string_view>
#include <utility>

namespace catalogue {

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

// One row per pattern, so that a typo in any of them shows: the pattern inside a longer path
// unticks it, and a near miss (one letter's case, or the dot dropped) does not.
TEST(ExclusionRulesTest, EveryPatternUnticksAndItsNearMissDoesNot) {
  struct Row {
    std::u16string matching;
    std::u16string nearMiss;
  } const rows[] = {
      {u"out\\Debug\\a.dll", u"out\\DEBUG\\a.dll"},
      {u"debug.log", u"dEbug.log"},
      {u"bin\\Release\\a.dll", u"bin\\RELEASE\\a.dll"},
      {u"release-notes.txt", u"rElease-notes.txt"},
      {u"plugin.ncb", u"plugin.NCB"},
      {u"plugin.opt", u"pluginopt"},
      {u"plugin.plg", u"plugin.PLG"},
      {u"plugin.aps", u"pluginaps"},
      {u"plugin.res", u"plugin.RES"},
      {u"plugin.map", u"pluginmap"},
      {u"x\\plugin.obj", u"x\\plugin.OBJ"},
      {u"plugin.pch", u"pluginpch"},
      {u"vc60.idb", u"vc60.IDB"},
      {u"plugin.exp", u"pluginexp"},
      {u"plugin.ilk", u"plugin.ILK"},
      {u"plugin.bsc", u"pluginbsc"},
      {u"plugin.sbr", u"plugin.SBR"},
      {u"plugin.tlb", u"plugintlb"},
      {u"Unit1.dcu", u"Unit1.DCU"},
      {u"glib.dll", u"gLib.dll"},
  };
  for (const Row& row : rows) {
    EXPECT_FALSE(PassesExclusionRules(row.matching))
        << std::string(row.matching.begin(), row.matching.end());
    EXPECT_TRUE(PassesExclusionRules(row.nearMiss))
        << std::string(row.nearMiss.begin(), row.nearMiss.end());
  }
}

// The reason a row shows names the first pattern in table order, wherever in the path it is.
TEST(ExclusionRulesTest, FirstPatternIsByTableOrderNotByPlaceInPath) {
  const std::pair<std::u16string_view, std::u16string_view> cases[] = {
      {u"x.obj\\Debug\\a.txt", u"Debug"},
      {u"lib\\x.map", u".map"},
      {u"a.pch.res", u".res"},
      {u"ReleaseDebug", u"Debug"},
      {u"calibrate.ini", u"lib"},
      {u"out\\Debu", u""},
      {u"a.tl", u""},
      {u"\u00e9.dcu", u".dcu"},
      {u"", u""},
  };
  for (const auto& [path, pattern] : cases) {
    EXPECT_EQ(FirstExclusionPattern(path), pattern) << std::string(path.begin(), path.end());
  }
}

}  // namespace

}  // namespace catalogue
