#include "cli/console_texts.h"

#include "catalogue/windows_names.h"
#include "platform/text.h"

namespace cli {

namespace {

const char* SecretText(catalogue::SecretKind kind) {
  switch (kind) {
    case catalogue::SecretKind::kPrivateKey:
      return "private key";
    case catalogue::SecretKind::kKeyStore:
      return "key store";
    case catalogue::SecretKind::kEnvironment:
      return "environment file";
    case catalogue::SecretKind::kCredentials:
      return "credentials";
    case catalogue::SecretKind::kNone:
      break;
  }
  return "";
}

}  // namespace

std::string ReasonTextForConsole(const catalogue::TickReason& reason) {
  using Kind = catalogue::TickReason::Kind;
  switch (reason.kind) {
    case Kind::kBuildArtefact:
      return "build artefact: " + platform::Utf16ToUtf8(reason.detail);
    case Kind::kIgnoreFile:
      return ".ferroboxignore line " + std::to_string(reason.line);
    case Kind::kEarlierPackage:
      return "earlier package";
    case Kind::kSecret:
      return std::string("looks like a secret: ") + SecretText(reason.secret);
    case Kind::kWindowsName:
      return "cannot be unpacked on Windows: " +
             catalogue::WindowsNameIssueConsoleText({{}, reason.windowsName, reason.detail});
    case Kind::kOutsideLink:
      return "link to outside the plugin folder: " + platform::Utf16ToUtf8(reason.detail);
    case Kind::kNone:
      break;
  }
  return {};
}

std::string ReasonKeyword(const catalogue::TickReason& reason) {
  using Kind = catalogue::TickReason::Kind;
  switch (reason.kind) {
    case Kind::kBuildArtefact:
      return "build-artefact";
    case Kind::kIgnoreFile:
      return "ignore-file";
    case Kind::kEarlierPackage:
      return "earlier-package";
    case Kind::kSecret:
      return "secret";
    case Kind::kWindowsName:
      return "host-name";
    case Kind::kOutsideLink:
      return "outside-link";
    case Kind::kNone:
      break;
  }
  return {};
}

const char* SkipReasonText(catalogue::SkipReason reason) {
  switch (reason) {
    case catalogue::SkipReason::kNameTooLong:
      return "name longer than 259 characters";
    case catalogue::SkipReason::kBackslashInName:
      return "name holds a backslash";
    case catalogue::SkipReason::kFolderCycle:
      return "folder already walked: a link leads to it again";
  }
  return "";
}

}  // namespace cli
