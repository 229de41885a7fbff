// Contents that hold one credential of each kind, and near misses that hold none, shared by the
// scanner's tests and the packer's. The credentials are made up, built here from their shapes.
#ifndef FERROBOX_CATALOGUE_SECRET_SCAN_TEST_FIXTURES_H_
#define FERROBOX_CATALOGUE_SECRET_SCAN_TEST_FIXTURES_H_

#include <string>
#include <vector>

#include "catalogue/secret_scan.h"

namespace catalogue {

struct SecretFixture {
  std::string name;  // a plausible file name for it
  std::string content;
  CredentialKind kind;
  std::uint64_t line;
};

inline std::string Utf16(const std::string& ascii, bool bigEndian) {
  std::string wide = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
  for (const char c : ascii) {
    wide += bigEndian ? std::string{'\0', c} : std::string{c, '\0'};
  }
  return wide;
}

inline std::string Pem(const std::string& type) {
  return "-----BEGIN " + type + "PRIVATE KEY-----\nMIIEowIBAAKCAQEA0Z3VS5JJcds3xfn\n-----END " +
         type + "PRIVATE KEY-----\n";
}

inline std::vector<SecretFixture> SecretFixtures() {
  const std::string alnum36 = "a1B2c3D4e5F6g7H8i9J0k1L2m3N4o5P6q7R8";
  const std::string awsId = "AKIA" + std::string("Q3EXAMPLE7TESTID");
  const std::string awsSecret = "wJalrXUtnFEMI/K7MDENG/bPxRfiCY" + std::string("EXAMPLEKEY");
  return {
      {"key.pem", "# deploy\n\n" + Pem("RSA "), CredentialKind::kPemPrivateKey, 3},
      {"ec.key", Pem("EC "), CredentialKind::kPemPrivateKey, 1},
      {"dsa.txt", "x\n" + Pem("DSA "), CredentialKind::kPemPrivateKey, 2},
      {"pkcs8.pem", Pem(""), CredentialKind::kPemPrivateKey, 1},
      {"enc.pem", Pem("ENCRYPTED "), CredentialKind::kPemPrivateKey, 1},
      {"notes.dat", "backup of id_rsa:\n" + Pem("OPENSSH "), CredentialKind::kOpenSshPrivateKey, 2},
      {"signing.asc",
       "-----BEGIN PGP PRIVATE KEY BLOCK-----\n\nlQOYBF0\n-----END PGP PRIVATE KEY BLOCK-----\n",
       CredentialKind::kPgpPrivateKey, 1},
      {"server.ppk", "PuTTY-User-Key-File-3: ssh-ed25519\nEncryption: none\n",
       CredentialKind::kPuttyPrivateKey, 1},
      {"config.json",
       "{\n  \"region\": \"eu-west-1\",\n  \"aws_access_key_id\": \"" + awsId +
           "\",\n  \"aws_secret_access_key\": \"" + awsSecret + "\"\n}\n",
       CredentialKind::kAwsAccessKey, 3},
      {"web/app.js", "const token = 'ghp_" + alnum36 + "';\n", CredentialKind::kGitHubToken, 1},
      {"ci.yml", "token: github_pat_11ABCDEFG0" + alnum36 + "_" + alnum36 + "\n",
       CredentialKind::kGitHubToken, 1},
      {"gitlab.env.txt", "GITLAB=glpat-" + std::string("xY9zQ8wR7vT6uS5pO4nM") + "\n",
       CredentialKind::kGitLabToken, 1},
      {"slack.cfg", "hook\nxoxb-" + std::string("123456789012-abcdefABCDEF") + "\n",
       CredentialKind::kSlackToken, 2},
      {"publish.sh", "echo //registry/:_authToken=npm_" + alnum36 + "\n", CredentialKind::kNpmToken,
       1},
      {"upload.cfg", "password = pypi-AgEIcHlwaS5vcmc" + alnum36 + alnum36 + "\n",
       CredentialKind::kPyPiToken, 1},
      {"maps.html", "<script src=\"maps.js?key=AIza" + alnum36.substr(0, 35) + "\"></script>",
       CredentialKind::kGoogleApiKey, 1},
      {"db.ini", "[db]\nurl = postgres://admin:s3cr3t@db.internal:5432/app\n",
       CredentialKind::kUrlPassword, 2},
      // Past the first 8 KB that the listing looks at.
      {"big.txt", std::string(9000, 'x') + "\n" + Pem("RSA "), CredentialKind::kPemPrivateKey, 2},
      {"key16le.txt", Utf16("line\r\n" + Pem("RSA "), false), CredentialKind::kPemPrivateKey, 2},
      {"key16be.txt", Utf16("\n\n" + Pem(""), true), CredentialKind::kPemPrivateKey, 3},
  };
}

// Near misses: none of them is a credential.
inline std::vector<std::string> SecretNearMisses() {
  return {
      "Keys starting with AKIA are long-term; ASIA ones are temporary.",
      "id = AKIA" + std::string("Q3EXAMPLE7TESTID") + " (no secret beside it)\n",
      std::string("-----BEGIN PUBLIC KEY-----\nMFkwEwYHKoZIzj0CAQYIKoZIzj0DAQcDQgAE\n") +
          "-----END PUBLIC KEY-----\n",
      "-----BEGIN PGP PUBLIC KEY BLOCK-----\nmQINBF\n-----END PGP PUBLIC KEY BLOCK-----\n",
      "-----END RSA PRIVATE KEY-----\n",
      "keep your PRIVATE KEY safe\n",
      "ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIGr user@host\n",
      "see https://example.com/docs and https://user@example.com/x and mailto:a@b.c\n",
      "url: https://user:${PASSWORD}@host/ or ftp://user:****@host\n",
      "time 12:30://x ghp_short npm_short xoxb-1 glpat-x AIzaShort\n",
      Utf16("-----BEGIN PUBLIC KEY-----\n", false),
      std::string("\0P\0R\0I\0V\0A\0T\0E\0 \0K\0E\0Y\0", 23),
  };
}

}  // namespace catalogue

#endif  // FERROBOX_CATALOGUE_SECRET_SCAN_TEST_FIXTURES_H_
