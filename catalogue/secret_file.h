// Files that look like secrets (keys, certificates with their private key, credentials), which a
// plugin package should not carry unless the author says so.
#ifndef FERROBOX_CATALOGUE_SECRET_FILE_H_
#define FERROBOX_CATALOGUE_SECRET_FILE_H_

#include <string>
#include <string_view>

namespace catalogue {

enum class SecretKind {
  kNone,
  kPrivateKey,   // a PEM or PuTTY private key, or an SSH key by its name (id_rsa and its kin)
  kKeyStore,     // .pfx, .p12, .keystore, .jks
  kEnvironment,  // .env and *.env files, .env.*
  kCredentials,  // .npmrc, .pypirc or .netrc (or the same without the dot, or with '_') that holds
                 // a password or token
};

// How many bytes at a file's start decide; the whole of smaller files.
inline constexpr std::size_t kSecretSniffBytes = 8192;

// The kind that the last component of relativeName marks by name alone; kNone when none.
SecretKind SecretKindByName(std::u16string_view relativeName);

// True when the name asks for a look at the file's first bytes: a credentials file by name, or a
// name that a key file may carry (no extension, or .pem, .key, .priv, .ppk, .txt, .asc, .sec).
bool SecretNeedsContent(std::u16string_view relativeName);

// The kind that the name together with the file's first bytes (up to kSecretSniffBytes) marks.
SecretKind SecretKindByContent(std::u16string_view relativeName, std::string_view start);

}  // namespace catalogue

#endif  // FERROBOX_CATALOGUE_SECRET_FILE_H_
