/*
 * Puts the catalogue's decisions into words, as a text for people and a keyword for scripts. Tick
 * reasons and skip reasons go through switches that have no default, so a compiler can warn when
 * an enumerator is added without its words. Credential kinds instead index one table that holds
 * both forms. SecretFindingText joins the two forms into one line of a check's findings.
 */
#include "cli/console_texts.h"

#include <iterator>

#include "catalogue/windows_names.h"
#include "platform/text.h"
#include "zip/package_reader.h"

namespace cli {

namespace {

// Only the kind's own words; ReasonTextForConsole puts "looks like a secret: " before them.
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

// The kind decides which other fields are read: detail for build artefacts and outside links, line
// for the ignore file, secret for secrets, windowsName with detail for Windows names. The rest may
// hold anything.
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
      // One side has to be a std::string, since two character pointers cannot be added.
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

// Coarser than the text: each kind of secret gives "secret", and each problem with a Windows name
// gives "host-name". Scripts depend on these words, so rewording a text must leave them alone.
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

namespace {

// Text and keyword share a row, so that one index finds both and they cannot drift apart.
struct CredentialWords {
  const char* text;
  const char* keyword;
};

// In catalogue::CredentialKind's order.
constexpr CredentialWords kCredentialWords[] = {
    {"PEM private key", "pem-private-key"},
    {"OpenSSH private key", "openssh-private-key"},
    {"PGP private key", "pgp-private-key"},
    {"PuTTY private key", "putty-private-key"},
    {"AWS access key with its secret", "aws-access-key"},
    {"GitHub token", "github-token"},
    {"GitLab token", "gitlab-token"},
    {"Slack token", "slack-token"},
    {"npm token", "npm-token"},
    {"PyPI token", "pypi-token"},
    {"Google API key", "google-api-key"},
    {"password in a URL", "url-password"},
};
// Stops the build when a kind is added without its row. It compares only the counts, so two rows
// in the wrong order would pass.
static_assert(std::size(kCredentialWords) == catalogue::kCredentialKindCount);

}  // namespace

// The kind's number is the row, so kind must be one of the enumerators that kCredentialKindCount
// counts.
const char* CredentialKindText(catalogue::CredentialKind kind) {
  return kCredentialWords[static_cast<int>(kind)].text;
}

const char* CredentialKeyword(catalogue::CredentialKind kind) {
  return kCredentialWords[static_cast<int>(kind)].keyword;
}

std::string SecretFindingText(const packaging::ShippedSecret& found) {
  return zip::QuotedEntryName(platform::Utf16ToUtf8(found.name)) + ": line " +
         std::to_string(found.line) + ": " + CredentialKindText(found.kind) + " (" +
         CredentialKeyword(found.kind) + ")";
}

}  // namespace cli
