// The command line's words for each reason a file starts unticked.
#include "cli/console_texts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace cli {
namespace {

using Kind = catalogue::TickReason::Kind;
using catalogue::SecretKind;
using catalogue::WindowsNameProblem;

// Builds a reason from only the fields its kind uses. The defaults fill the others; kReservedName,
// for instance, has no effect unless the kind is kWindowsName.
catalogue::TickReason Reason(Kind kind, std::u16string detail = {}, int line = 0,
                             SecretKind secret = SecretKind::kNone,
                             WindowsNameProblem problem = WindowsNameProblem::kReservedName) {
  catalogue::TickReason reason;
  reason.kind = kind;
  reason.detail = std::move(detail);
  reason.line = line;
  reason.secret = secret;
  reason.windowsName = problem;
  return reason;
}

// One table drives both functions, so a reason's text and keyword are checked on the same value.
// It has a row for every kind that the two switches name.
TEST(ConsoleTextsTest, EachReasonHasItsTextAndKeyword) {
  struct Case {
    catalogue::TickReason reason;
    std::string text;
    std::string keyword;
  };
  // The four secret kinds each have a row because their texts differ while the keyword stays
  // "secret". For Windows names one problem, a clash in case, stands for the kind; its detail is
  // the other file's name.
  const std::vector<Case> cases = {
      {Reason(Kind::kNone), "", ""},
      {Reason(Kind::kBuildArtefact, u"Debug"), "build artefact: Debug", "build-artefact"},
      {Reason(Kind::kIgnoreFile, {}, 3), ".ferroboxignore line 3", "ignore-file"},
      {Reason(Kind::kEarlierPackage), "earlier package", "earlier-package"},
      {Reason(Kind::kSecret, {}, 0, SecretKind::kPrivateKey), "looks like a secret: private key",
       "secret"},
      {Reason(Kind::kSecret, {}, 0, SecretKind::kKeyStore), "looks like a secret: key store",
       "secret"},
      {Reason(Kind::kSecret, {}, 0, SecretKind::kEnvironment),
       "looks like a secret: environment file", "secret"},
      {Reason(Kind::kSecret, {}, 0, SecretKind::kCredentials), "looks like a secret: credentials",
       "secret"},
      {Reason(Kind::kWindowsName, u"Readme.txt", 0, SecretKind::kNone,
              WindowsNameProblem::kCaseClash),
       "cannot be unpacked on Windows: differs from Readme.txt only in case", "host-name"},
      {Reason(Kind::kOutsideLink, u"/etc/passwd"), "link to outside the plugin folder: /etc/passwd",
       "outside-link"},
  };
  for (const Case& c : cases) {
    // Each check prints the row's other column when it fails, which helps to find the row, as the
    // loop itself gives no index.
    EXPECT_EQ(ReasonTextForConsole(c.reason), c.text) << c.keyword;
    EXPECT_EQ(ReasonKeyword(c.reason), c.keyword) << c.text;
  }
}

}  // namespace
}  // namespace cli
