#include "catalogue/secret_file.h"

#include <algorithm>
#include <array>

namespace catalogue {

namespace {

// The last component in lower case (ASCII only: every name that matters here is ASCII).
std::u16string LowerName(std::u16string_view relativeName) {
  const std::size_t slash = relativeName.rfind(u'\\');
  std::u16string name(slash == std::u16string_view::npos ? relativeName
                                                         : relativeName.substr(slash + 1));
  for (char16_t& c : name) {
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 0x20);
  }
  return name;
}

std::u16string_view Extension(std::u16string_view name) {
  const std::size_t dot = name.rfind(u'.');
  return dot == std::u16string_view::npos || dot == 0 ? std::u16string_view() : name.substr(dot);
}

bool IsCredentialsName(std::u16string_view name) {
  for (std::u16string_view base : {u"npmrc", u"pypirc", u"netrc"}) {
    if (name.size() == base.size() + 1 && (name.front() == u'.' || name.front() == u'_') &&
        name.substr(1) == base) {
      return true;
    }
    if (name == base) return true;
  }
  return false;
}

bool Contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

// Keys that hold a secret in the three credential files, as their tools write them.
bool HoldsCredentials(std::u16string_view name, std::string_view content) {
  std::string lower(content);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 0x20) : c; });
  if (name.find(u"npmrc") != std::u16string_view::npos) {
    return Contains(lower, "_authtoken") || Contains(lower, "_auth") ||
           Contains(lower, "_password");
  }
  return Contains(lower, "password");  // .pypirc's "password:" and .netrc's "password"
}

// A PEM block whose label ends in "PRIVATE KEY" (RSA, EC, DSA, ENCRYPTED, OPENSSH, plain), or a
// PuTTY key, at the start of the file or after a few comment lines.
bool LooksLikePrivateKey(std::string_view start) {
  if (start.starts_with("PuTTY-User-Key-File-")) return true;
  for (std::size_t at = start.find("-----BEGIN "); at != std::string_view::npos;
       at = start.find("-----BEGIN ", at + 1)) {
    const std::size_t lineEnd = start.find('\n', at);
    const std::string_view line = start.substr(at, lineEnd - at);
    if (Contains(line, "PRIVATE KEY-----")) return true;
  }
  return false;
}

}  // namespace

SecretKind SecretKindByName(std::u16string_view relativeName) {
  const std::u16string name = LowerName(relativeName);
  for (std::u16string_view key :
       {u"id_rsa", u"id_dsa", u"id_ecdsa", u"id_ed25519", u"id_ecdsa_sk", u"id_ed25519_sk"}) {
    if (name == key) return SecretKind::kPrivateKey;
  }
  const std::u16string_view extension = Extension(name);
  for (std::u16string_view store : {u".pfx", u".p12", u".keystore", u".jks"}) {
    if (extension == store) return SecretKind::kKeyStore;
  }
  if (name == u".env" || name.starts_with(u".env.") || extension == u".env") {
    return SecretKind::kEnvironment;
  }
  return SecretKind::kNone;
}

bool SecretNeedsContent(std::u16string_view relativeName) {
  const std::u16string name = LowerName(relativeName);
  if (IsCredentialsName(name)) return true;
  const std::u16string_view extension = Extension(name);
  if (extension.empty()) return true;
  for (std::u16string_view keyLike :
       {u".pem", u".key", u".priv", u".ppk", u".txt", u".asc", u".sec"}) {
    if (extension == keyLike) return true;
  }
  return false;
}

SecretKind SecretKindByContent(std::u16string_view relativeName, std::string_view start) {
  const std::u16string name = LowerName(relativeName);
  if (IsCredentialsName(name)) {
    return HoldsCredentials(name, start) ? SecretKind::kCredentials : SecretKind::kNone;
  }
  return LooksLikePrivateKey(start) ? SecretKind::kPrivateKey : SecretKind::kNone;
}

}  // namespace catalogue
