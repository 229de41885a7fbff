#include "catalogue/starting_tick.h"

#include "catalogue/exclusion_rules.h"
#include "platform/file_system.h"
#include "platform/text.h"
#include "resources/resource.h"
#include "resources/texts.h"

namespace catalogue {

namespace {
constexpr std::string_view kDescriptorEntry = DESCRIPTOR_ENTRY_NAME;
constexpr std::string_view kLocalHeaderSignature = "PK\x03\x04";
constexpr std::size_t kNameLengthOffset = 26;
constexpr std::size_t kNameOffset = 30;

bool HasZipExtension(std::u16string_view name) {
  if (name.size() < 4) return false;
  const std::u16string_view extension = name.substr(name.size() - 4);
  const auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? c + (u'a' - u'A') : c; };
  return extension[0] == u'.' && lower(extension[1]) == u'z' && lower(extension[2]) == u'i' &&
         lower(extension[3]) == u'p';
}

std::u16string SecretText(SecretKind kind) {
  switch (kind) {
    case SecretKind::kPrivateKey:
      return texts::kSecretPrivateKey;
    case SecretKind::kKeyStore:
      return texts::kSecretKeyStore;
    case SecretKind::kEnvironment:
      return texts::kSecretEnvironment;
    case SecretKind::kCredentials:
      return texts::kSecretCredentials;
    case SecretKind::kNone:
      break;
  }
  return {};
}

}  // namespace

std::u16string ReasonText(const TickReason& reason) {
  switch (reason.kind) {
    case TickReason::Kind::kBuildArtefact:
      return texts::kBuildArtefactBefore + reason.detail + texts::kBuildArtefactAfter;
    case TickReason::Kind::kIgnoreFile: {
      const std::string number = std::to_string(reason.line);
      return std::u16string(IgnoreFile::kFileName) + texts::kIgnoreLineBefore +
             std::u16string(number.begin(), number.end()) + texts::kIgnoreLineAfter;
    }
    case TickReason::Kind::kEarlierPackage:
      return texts::kEarlierPackage;
    case TickReason::Kind::kSecret:
      return texts::kSuspectedSecret + SecretText(reason.secret);
    case TickReason::Kind::kWindowsName:
      return texts::kWindowsCannotUnpack +
             WindowsNameIssueText({{}, reason.windowsName, reason.detail});
    case TickReason::Kind::kOutsideLink:
      return texts::kOutsideLink + reason.detail;
    case TickReason::Kind::kNone:
      break;
  }
  return {};
}

TickReason WindowsNameReason(const WindowsNameIssue& issue) {
  TickReason reason;
  reason.kind = TickReason::Kind::kWindowsName;
  reason.windowsName = issue.problem;
  reason.detail = issue.other;
  return reason;
}

StartingTicks::StartingTicks(std::u16string folder)
    : m_folder(std::move(folder)),
      m_finalFolder(platform::FinalPath(m_folder)),
      m_ignore(IgnoreFile::Load(m_folder)) {}

const std::u16string& StartingTicks::FinalFolder(const std::u16string& relative) const {
  if (relative.empty()) return m_finalFolder;
  if (const auto known = m_finalFolders.find(relative); known != m_finalFolders.end()) {
    return known->second;
  }
  // From the folder above, one look at this one: only a link needs the whole path resolved.
  const std::size_t cut = relative.rfind(u'\\');
  const std::u16string above =
      FinalFolder(cut == std::u16string::npos ? std::u16string() : relative.substr(0, cut));
  const std::u16string path = platform::JoinPath(m_folder, relative);
  std::u16string final;
  if (above.empty() || platform::IsLink(path)) {
    final = platform::FinalPath(path);
  } else {
    // Compared by its start only, so the separator it adds need not be the system's.
    final = platform::JoinPath(above, relative.substr(cut == std::u16string::npos ? 0 : cut + 1));
  }
  return m_finalFolders.emplace(relative, std::move(final)).first->second;
}

std::u16string StartingTicks::OutsideTarget(const FoundFile& file) const {
  if (m_finalFolder.empty()) return {};
  const auto inside = [this](std::u16string_view path) {
    return path.size() == m_finalFolder.size()
               ? path == m_finalFolder
               : path.size() > m_finalFolder.size() && path.starts_with(m_finalFolder) &&
                     (platform::IsPathSeparator(path[m_finalFolder.size()]) ||
                      platform::IsPathSeparator(m_finalFolder.back()));
  };
  const std::u16string_view name(file.cFileName);
  if ((file.dwFileAttributes & platform::kAttributeReparsePoint) != 0) {
    const std::u16string target = platform::FinalPath(platform::JoinPath(m_folder, name));
    return target.empty() || inside(target) ? std::u16string() : target;
  }
  const std::size_t cut = name.rfind(u'\\');
  if (cut == std::u16string_view::npos) return {};  // directly in the folder, and no link
  const std::u16string_view parent = name.substr(0, cut);
  if (!m_lastParentFinal || parent != m_lastParent) {
    m_lastParent.assign(parent);
    m_lastParentFinal = &FinalFolder(m_lastParent);
  }
  const std::u16string& parentFinal = *m_lastParentFinal;
  if (parentFinal.empty() || inside(parentFinal)) return {};
  // In the system's own form, as FinalPath gives the folder.
  return platform::FinalPath(platform::JoinPath(m_folder, name));
}

StartingTick StartingTicks::For(const FoundFile& file) const {
  const std::u16string_view name(file.cFileName);
  const bool isFolder = (file.dwFileAttributes & platform::kAttributeDirectory) != 0;
  StartingTick result;
  const auto untick = [&result](TickReason reason) {
    result.ticked = false;
    result.reason = std::move(reason);
    return result;
  };
  if (!m_folder.empty()) {
    if (std::u16string target = OutsideTarget(file); !target.empty()) {
      TickReason reason;
      reason.kind = TickReason::Kind::kOutsideLink;
      reason.detail = std::move(target);
      return untick(std::move(reason));
    }
  }
  if (!m_folder.empty() && IsEarlierPackage(m_folder, file)) {
    return untick({TickReason::Kind::kEarlierPackage, {}, 0, SecretKind::kNone});
  }
  SecretKind secret = SecretKindByName(name);
  if (secret == SecretKind::kNone && !isFolder && !m_folder.empty() && SecretNeedsContent(name)) {
    std::string start;
    if (platform::ReadFileStart(platform::JoinPath(m_folder, name), kSecretSniffBytes, &start)) {
      secret = SecretKindByContent(name, start);
    }
  }
  if (secret != SecretKind::kNone) return untick({TickReason::Kind::kSecret, {}, 0, secret});
  if (!PassesExclusionRules(name)) {
    result = {false,
              {TickReason::Kind::kBuildArtefact, std::u16string(FirstExclusionPattern(name)), 0,
               SecretKind::kNone}};
  }
  const IgnoreFile::Decision decision = m_ignore.Decide(name);
  if (decision.verdict == IgnoreFile::Verdict::kUntick) {
    return untick({TickReason::Kind::kIgnoreFile, {}, decision.line, SecretKind::kNone});
  }
  if (decision.verdict == IgnoreFile::Verdict::kTick) return {};
  return result;
}

bool IsEarlierPackage(std::u16string_view folder, const FoundFile& file) {
  const std::u16string_view name(file.cFileName);
  if ((file.dwFileAttributes & platform::kAttributeDirectory) != 0) return false;
  // Opening every file of a large tree would double the time a listing takes; below the top a
  // package keeps the name the save dialog and ferrobox-cli give it.
  if (name.find(u'\\') != std::u16string_view::npos && !HasZipExtension(name)) return false;
  return IsPackageOfOurs(platform::JoinPath(folder, name));
}

bool IsPackageOfOurs(std::u16string_view path) {
  std::string header;
  if (!platform::ReadFileStart(path, kNameOffset + kDescriptorEntry.size(), &header) ||
      header.size() < kNameOffset + kDescriptorEntry.size() ||
      !header.starts_with(kLocalHeaderSignature)) {
    return false;
  }
  const std::size_t nameLength = static_cast<unsigned char>(header[kNameLengthOffset]) |
                                 static_cast<unsigned char>(header[kNameLengthOffset + 1]) << 8;
  return nameLength == kDescriptorEntry.size() &&
         std::string_view(header).substr(kNameOffset) == kDescriptorEntry;
}

}  // namespace catalogue
