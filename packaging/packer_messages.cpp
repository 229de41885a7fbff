/*
 * Turns failure statuses and found credentials into the sentences a user reads, by joining fixed
 * texts with paths, counts and the system's own words. WriterFailureText picks a message by status
 * code and leaves the failures of source files to SourceText and Because, so these read the same
 * wherever they occur.
 */
#include "packaging/packer_messages.h"

#include <cstdint>
#include <iterator>

#include "catalogue/secret_scan.h"
#include "platform/process.h"
#include "resources/texts.h"

namespace packaging {

namespace {

std::u16string Decimal(std::uint64_t number) {
  std::u16string digits;
  // Runs at least once, so that 0 gives "0". Digits come out lowest first and are put in front:
  // 120 grows as "0", "20", "120".
  do {
    digits.insert(digits.begin(), static_cast<char16_t>(u'0' + number % 10));
    number /= 10;
  } while (number != 0);
  return digits;
}

}  // namespace

std::u16string Because(std::u16string_view what, std::u16string_view path,
                       std::u16string_view why) {
  std::u16string text(what);
  text += path;
  if (!why.empty()) {
    text += texts::kColon;
    text += why;
  }
  return text;
}

std::u16string SourceText(const platform::Status& status) {
  switch (status.code()) {
    case platform::Status::Code::kFolderNotFile:
      return texts::kUnreadableFolder;
    case platform::Status::Code::kReplacedSinceListed:
      return texts::kReplacedSinceListed;
    case platform::Status::Code::kNotRegularFile:
      return texts::kNotRegularFile;
    default:
      return platform::SystemErrorText(status.SystemError());
  }
}

std::u16string WriterFailureText(const platform::Status& status, std::u16string_view archive) {
  switch (status.code()) {
    case platform::Status::Code::kCancelled:
      return texts::kCancelled;
    case platform::Status::Code::kChangedWhileRead:
      return texts::kChangedWhilePacked + status.Path();
    case platform::Status::Code::kBadData:
      return texts::kEarlierPackageChanged + status.Path();
    case platform::Status::Code::kSystem:
      // A system error can come from the archive or from a source file, and only the path tells
      // which. The comparison is exact, so archive must be spelt as in the writer's status;
      // otherwise the failure is reported as one of reading.
      if (status.Path() == archive) {
        return texts::kWritingFailed + platform::SystemErrorText(status.SystemError());
      }
      break;
    default:
      break;
  }
  return Because(texts::kReadingFailed, status.Path(), SourceText(status));
}

// SecretsFoundText indexes the texts by kind, so a kind added without its text must stop the
// build.
static_assert(std::size(texts::kCredentialKinds) == catalogue::kCredentialKindCount);

std::u16string SecretsFoundText(const std::vector<ShippedSecret>& found) {
  const ShippedSecret& first = found.front();
  std::u16string text = texts::kSecretFoundBefore + first.name + texts::kSecretFoundLine +
                        Decimal(first.line) + texts::kSecretFoundKind +
                        texts::kCredentialKinds[static_cast<int>(first.kind)];
  // The first is already described, so three found credentials are reported as one and 2 more.
  if (found.size() > 1) {
    text +=
        texts::kSecretFoundMoreBefore + Decimal(found.size() - 1) + texts::kSecretFoundMoreAfter;
  }
  return text + texts::kSecretFoundAfter;
}

}  // namespace packaging
