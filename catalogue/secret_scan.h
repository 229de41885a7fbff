// SecretScanner: well-known credentials in a file's content, found while the content goes by in
// pieces (private key blocks, AWS keys with their secret, service tokens, passwords in URLs).
// One scanner per file, fed by one thread at a time; the state carried between pieces finds a
// credential split across two of them. No failure: an unusual byte is just not a credential.
#ifndef FERROBOX_CATALOGUE_SECRET_SCAN_H_
#define FERROBOX_CATALOGUE_SECRET_SCAN_H_

#include <cstddef>
#include <cstdint>
#include <vector>

namespace catalogue {

enum class CredentialKind {
  kPemPrivateKey,      // -----BEGIN [RSA |EC |DSA |ENCRYPTED ]PRIVATE KEY-----
  kOpenSshPrivateKey,  // -----BEGIN OPENSSH PRIVATE KEY-----
  kPgpPrivateKey,      // -----BEGIN PGP PRIVATE KEY BLOCK-----
  kPuttyPrivateKey,    // PuTTY-User-Key-File-N:
  kAwsAccessKey,       // AKIA/ASIA and 16 more, with a 40-character secret near it
  kGitHubToken,        // ghp_, gho_, ghu_, ghs_, ghr_, github_pat_
  kGitLabToken,        // glpat-
  kSlackToken,         // xoxb-, xoxa-, xoxp-, xoxr-, xoxs-
  kNpmToken,           // npm_ and 36 more
  kPyPiToken,          // pypi-AgEIcHlwaS5vcmc...
  kGoogleApiKey,       // AIza and 35 more
  kUrlPassword,        // scheme://user:password@host
};
inline constexpr int kCredentialKindCount = 12;

struct CredentialFinding {
  CredentialKind kind;
  std::uint64_t line = 0;  // counted from 1, by the file's '\n' bytes (UTF-16's own are "\n\0")
};

class SecretScanner {
 public:
  // A file holding more than this many is reported by its first ones only.
  static constexpr std::size_t kMaxFindings = 16;

  // The next bytes of the content.
  void Feed(const std::uint8_t* data, std::size_t size);
  // The end of the content: what waited for bytes that never came is judged now. Once.
  void Finish();
  // Forgets everything: the content starts again.
  void Reset();

  const std::vector<CredentialFinding>& Findings() const { return m_findings; }

 private:
  // Scans the anchors in [from, to) of buffer, whose first byte has line number lines.
  void Scan(const std::uint8_t* buffer, std::size_t size, std::size_t from, std::size_t to,
            std::uint64_t lines);
  // Judges the byte at i of buffer as an anchor.
  void Judge(const std::uint8_t* buffer, std::size_t size, std::size_t i);
  void Add(CredentialKind kind, const std::uint8_t* buffer, std::size_t at);

  std::vector<std::uint8_t> m_carry;   // the last bytes, around anchors not yet judged
  std::size_t m_carryFrom = 0;         // the first anchor in m_carry still to be judged
  std::uint64_t m_carryLines = 0;      // newlines before m_carry's first byte
  std::vector<std::uint8_t> m_joined;  // m_carry and the head of the next bytes
  // Line counting for Add: a cursor in the buffer being scanned.
  const std::uint8_t* m_lineBuffer = nullptr;
  std::size_t m_lineAt = 0;
  std::uint64_t m_lineCount = 0;
  std::vector<CredentialFinding> m_findings;
};

}  // namespace catalogue

#endif  // FERROBOX_CATALOGUE_SECRET_SCAN_H_
