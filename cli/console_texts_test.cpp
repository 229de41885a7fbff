// The command line's words for each reason a file starts unticked.
#include "cli/console_texts.h"

#include <gtest/gtest.h>

namespace cli {
namespace {

using Kind = catalogue::TickReason::Kind;
using catalogue::SecretKind;
using catalogue::WindowsNameProblem;

TEST(ConsoleTextsTest, EachReasonHasItsTextAndKeyword) {
  struct Case {
    catalogue::TickReason reason;
    std::string text;
    std::string keyword;
  } const cases[] = {
      {{Kind::kNone, {}, 0, SecretKind::kNone}, "", ""},
      {{Kind::kBuildArtefact, u"Debug", 0, SecretKind::kNone},
       "build artefact: Debug",
       "build-artefact"},
      {{Kind::kIgnoreFile, {}, 3, SecretKind::kNone}, ".ferroboxignore line 3", "ignore-file"},
      {{Kind::kEarlierPackage, {}, 0, SecretKind::kNone}, "earlier package", "earlier-package"},
      {{Kind::kSecret, {}, 0, SecretKind::kPrivateKey},
       "looks like a secret: private key",
       "secret"},
      {{Kind::kSecret, {}, 0, SecretKind::kKeyStore}, "looks like a secret: key store", "secret"},
      {{Kind::kSecret, {}, 0, SecretKind::kEnvironment},
       "looks like a secret: environment file",
       "secret"},
      {{Kind::kSecret, {}, 0, SecretKind::kCredentials},
       "looks like a secret: credentials",
       "secret"},
      {{Kind::kWindowsName, u"Readme.txt", 0, SecretKind::kNone, WindowsNameProblem::kCaseClash},
       "cannot be unpacked on Windows: differs from Readme.txt only in case",
       "host-name"},
      {{Kind::kOutsideLink, u"/etc/passwd", 0, SecretKind::kNone},
       "link to outside the plugin folder: /etc/passwd",
       "outside-link"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ReasonTextForConsole(c.reason), c.text) << c.keyword;
    EXPECT_EQ(ReasonKeyword(c.reason), c.keyword) << c.text;
  }
}

}  // namespace
}  // namespace cli
