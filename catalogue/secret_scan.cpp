#include "catalogue/secret_scan.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace catalogue {

namespace {

// Bytes of context a check may look at before and after its anchor; a wide (UTF-16) text is
// narrowed first, so it gets half as many characters.
constexpr std::size_t kBack = 512;
constexpr std::size_t kAhead = 512;
constexpr std::size_t kAwsSecretDistance = 200;  // characters between an AWS key id and its secret

// The first bytes of the credentials, and every byte SecondFits lets follow one of them.
constexpr std::string_view kAnchorBytes = "PAgxnp:";
constexpr std::string_view kSeconds = "RuKSIhiloy/p";
constexpr std::array<bool, 256> kAnchors = [] {
  std::array<bool, 256> table{};
  for (const char c : kAnchorBytes) table[static_cast<unsigned char>(c)] = true;
  return table;
}();

#if defined(__SSE2__)
// 0xff in each lane of v that equals one of set's bytes; a fold, so that every compare is inline.
template <std::size_t N, std::size_t... K>
__m128i AnyOf(__m128i v, const __m128i (&set)[N], std::index_sequence<K...>) {
  return (_mm_cmpeq_epi8(v, set[K]) | ...);
}
template <std::size_t N>
__m128i AnyOf(__m128i v, const __m128i (&set)[N]) {
  return AnyOf(v, set, std::make_index_sequence<N>());
}

template <std::size_t N>
void Splat(std::string_view bytes, __m128i (&set)[N]) {
  for (std::size_t k = 0; k < N; ++k) set[k] = _mm_set1_epi8(bytes[k]);
}
#endif

// The '\n' bytes in [begin, end).
std::uint64_t CountLines(const std::uint8_t* begin, const std::uint8_t* end) {
  std::uint64_t count = 0;
#if defined(__SSE2__)
  const __m128i newline = _mm_set1_epi8('\n');
  while (end - begin >= 16) {
    // Each lane counts down by one a match, for at most 255 blocks before it is summed.
    __m128i lanes = _mm_setzero_si128();
    for (int block = 0; block < 255 && end - begin >= 16; ++block, begin += 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(begin));
      lanes = _mm_sub_epi8(lanes, _mm_cmpeq_epi8(v, newline));
    }
    const __m128i sums = _mm_sad_epu8(lanes, _mm_setzero_si128());
    count += static_cast<std::uint64_t>(_mm_cvtsi128_si32(sums)) +
             static_cast<std::uint64_t>(_mm_cvtsi128_si32(_mm_srli_si128(sums, 8)));
  }
#endif
  for (; begin < end; ++begin) count += *begin == '\n' ? 1 : 0;
  return count;
}

bool IsUpperOrDigit(int c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }
bool IsLower(int c) { return c >= 'a' && c <= 'z'; }
bool IsAlnum(int c) { return IsUpperOrDigit(c) || IsLower(c); }
bool IsTokenChar(int c) { return IsAlnum(c) || c == '_' || c == '-'; }
bool IsBase64(int c) { return IsAlnum(c) || c == '/' || c == '+'; }

// A text around an anchor: at[0] is the anchor, at[-before] .. at[after - 1] may be read.
struct Around {
  const std::uint8_t* at;
  std::size_t before;
  std::size_t after;

  int operator[](std::ptrdiff_t i) const {
    if (i < 0 ? static_cast<std::size_t>(-i) > before : static_cast<std::size_t>(i) >= after) {
      return -1;
    }
    return at[i];
  }
  bool StartsWith(std::string_view text, std::size_t offset = 0) const {
    return after >= offset + text.size() && std::memcmp(at + offset, text.data(), text.size()) == 0;
  }
  // How many characters from offset on satisfy fits, up to limit.
  template <typename Fits>
  std::size_t Run(std::size_t offset, std::size_t limit, Fits fits) const {
    std::size_t count = 0;
    while (count < limit && offset + count < after && fits(at[offset + count])) ++count;
    return count;
  }
  bool BoundaryBefore() const { return before == 0 || !IsAlnum(at[-1]); }
};

// A fixed prefix, then at least least characters that fit (exactly when exact), then none more.
template <typename Fits>
bool Token(const Around& t, std::string_view prefix, std::size_t least, bool exact, Fits fits) {
  if (!t.StartsWith(prefix) || !t.BoundaryBefore()) return false;
  const std::size_t run = t.Run(prefix.size(), least + 1, fits);
  return exact ? run == least : run >= least;
}

std::optional<CredentialKind> PrivateKeyBlock(const Around& t) {
  if (t.StartsWith("PuTTY-User-Key-File-")) {
    const int version = t[20];
    if (version >= '1' && version <= '9' && t[21] == ':') return CredentialKind::kPuttyPrivateKey;
    return std::nullopt;
  }
  if (!t.StartsWith("PRIVATE KEY")) return std::nullopt;
  // Back over the key's type to "-----BEGIN ", on the same line.
  std::ptrdiff_t word = 0;  // where the type starts (relative to the anchor)
  for (std::ptrdiff_t i = -1;; --i) {
    const int c = t[i];
    if (c == '-') {
      word = i + 7;
      break;
    }
    if (c < 0 || i < -48 || !(IsUpperOrDigit(c) || c == ' ')) return std::nullopt;
  }
  static constexpr std::string_view kBegin = "-----BEGIN ";
  for (std::size_t k = 0; k < kBegin.size(); ++k) {
    if (t[word - static_cast<std::ptrdiff_t>(kBegin.size() - k)] != kBegin[k]) return std::nullopt;
  }
  if (!t.StartsWith("-----", 11) && !t.StartsWith(" BLOCK-----", 11)) return std::nullopt;
  std::string type;
  for (std::ptrdiff_t i = word; i < 0; ++i) type += static_cast<char>(t[i]);
  if (type == "OPENSSH ") return CredentialKind::kOpenSshPrivateKey;
  if (type == "PGP ") return CredentialKind::kPgpPrivateKey;
  return CredentialKind::kPemPrivateKey;
}

// A run of exactly 40 base64 characters, mixed in case, within reach of the key id.
bool AwsSecretNear(const Around& t) {
  const std::ptrdiff_t from = -static_cast<std::ptrdiff_t>(std::min(t.before, kAwsSecretDistance));
  const std::ptrdiff_t to = static_cast<std::ptrdiff_t>(std::min(t.after, 20 + kAwsSecretDistance));
  std::ptrdiff_t i = from;
  while (i < to) {
    if (!IsBase64(t[i]) || IsBase64(t[i - 1])) {
      ++i;
      continue;
    }
    std::ptrdiff_t end = i;
    bool lower = false;
    bool upper = false;
    while (IsBase64(t[end]) || t[end] == '=') {
      lower = lower || IsLower(t[end]);
      upper = upper || IsUpperOrDigit(t[end]);
      ++end;
    }
    if (end - i == 40 && lower && upper && !(i == 0)) return true;
    i = end;
  }
  return false;
}

std::optional<CredentialKind> AwsOrGoogle(const Around& t) {
  if ((t.StartsWith("AKIA") || t.StartsWith("ASIA")) && t.BoundaryBefore() &&
      t.Run(4, 17, IsUpperOrDigit) == 16 && !IsAlnum(t[20]) && AwsSecretNear(t)) {
    return CredentialKind::kAwsAccessKey;
  }
  if (Token(t, "AIza", 35, true, IsTokenChar)) return CredentialKind::kGoogleApiKey;
  return std::nullopt;
}

std::optional<CredentialKind> ServiceToken(const Around& t) {
  switch (t[0]) {
    case 'g':
      for (const std::string_view prefix : {"ghp_", "gho_", "ghu_", "ghs_", "ghr_"}) {
        if (Token(t, prefix, 36, true, IsAlnum)) return CredentialKind::kGitHubToken;
      }
      if (Token(t, "github_pat_", 22, false, [](int c) { return IsAlnum(c) || c == '_'; })) {
        return CredentialKind::kGitHubToken;
      }
      if (Token(t, "glpat-", 20, false, IsTokenChar)) return CredentialKind::kGitLabToken;
      break;
    case 'x':
      if (t.StartsWith("xox") &&
          std::string_view("baprs").find(static_cast<char>(t[3])) != std::string_view::npos) {
        const char prefix[] = {'x', 'o', 'x', static_cast<char>(t[3]), '-'};
        if (Token(t, std::string_view(prefix, 5), 10, false,
                  [](int c) { return IsAlnum(c) || c == '-'; })) {
          return CredentialKind::kSlackToken;
        }
      }
      break;
    case 'n':
      if (Token(t, "npm_", 36, true, IsAlnum)) return CredentialKind::kNpmToken;
      break;
    case 'p':
      if (Token(t, "pypi-AgEIcHlwaS5vcmc", 16, false, IsTokenChar)) {
        return CredentialKind::kPyPiToken;
      }
      break;
    default:
      break;
  }
  return std::nullopt;
}

// scheme://user:password@host, the password neither empty nor a placeholder to fill in.
std::optional<CredentialKind> UrlPassword(const Around& t) {
  if (!t.StartsWith("://")) return std::nullopt;
  const auto isScheme = [](int c) { return IsAlnum(c) || c == '+' || c == '.' || c == '-'; };
  std::ptrdiff_t scheme = 0;
  while (scheme > -32 && isScheme(t[scheme - 1])) --scheme;
  if (scheme > -2 ||
      !((t[scheme] >= 'a' && t[scheme] <= 'z') || (t[scheme] >= 'A' && t[scheme] <= 'Z'))) {
    return std::nullopt;
  }
  const auto isUserInfo = [](int c) {
    return c > ' ' && c != ':' && c != '/' && c != '@' && c != '"' && c != '\'' && c != '<' &&
           c != '>' && c != '?' && c != '#' && c < 0x7f;
  };
  const std::size_t user = t.Run(3, 101, isUserInfo);
  if (user > 100 || t[static_cast<std::ptrdiff_t>(3 + user)] != ':') return std::nullopt;
  const std::size_t start = 4 + user;
  const std::size_t password = t.Run(start, 101, isUserInfo);
  if (password == 0 || password > 100) return std::nullopt;
  const std::size_t at = start + password;
  if (t[static_cast<std::ptrdiff_t>(at)] != '@') return std::nullopt;
  const int host = t[static_cast<std::ptrdiff_t>(at + 1)];
  if (!(IsAlnum(host) || host == '[')) return std::nullopt;
  const int first = t[static_cast<std::ptrdiff_t>(start)];
  if (first == '$' || first == '{' || first == '%' ||
      t.Run(start, password, [](int c) { return c == '*'; }) == password) {
    return std::nullopt;
  }
  return CredentialKind::kUrlPassword;
}

std::optional<CredentialKind> Check(const Around& t) {
  switch (t[0]) {
    case 'P':
      return PrivateKeyBlock(t);
    case 'A':
      return AwsOrGoogle(t);
    case ':':
      return UrlPassword(t);
    default:
      return ServiceToken(t);
  }
}

// Whether the character after the anchor can start a credential: spares the wide text's copy.
bool SecondFits(int anchor, int second) {
  switch (anchor) {
    case 'P':
      return second == 'R' || second == 'u';
    case 'A':
      return second == 'K' || second == 'S' || second == 'I';
    case 'g':
      return second == 'h' || second == 'i' || second == 'l';
    case 'x':
      return second == 'o';
    case 'n':
      return second == 'p';
    case 'p':
      return second == 'y';
    default:
      return second == '/';
  }
}

}  // namespace

void SecretScanner::Feed(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return;
  // Only the carried bytes and the head of data are joined, so that anchors near the seam see
  // their context; the rest is scanned where it lies. A short piece is joined whole.
  const std::size_t head = std::min(size, kBack + kAhead);
  m_joined.assign(m_carry.begin(), m_carry.end());
  m_joined.insert(m_joined.end(), data, data + head);
  if (head == size) {
    const std::size_t length = m_joined.size();
    const std::size_t to = std::max(m_carryFrom, length > kAhead ? length - kAhead : 0);
    Scan(m_joined.data(), length, m_carryFrom, to, m_carryLines);
    const std::size_t keep = to >= kBack ? to - kBack : 0;
    m_carryLines += CountLines(m_joined.data(), m_joined.data() + keep);
    m_carry.assign(m_joined.begin() + static_cast<std::ptrdiff_t>(keep), m_joined.end());
    m_carryFrom = to - keep;
    return;
  }
  // The joined part's anchors up to data's kBack-th byte; from there on every anchor has its
  // whole context inside data.
  const std::size_t seam = m_carry.size();
  Scan(m_joined.data(), m_joined.size(), m_carryFrom, seam + kBack, m_carryLines);
  const std::uint64_t linesAtData =
      m_carryLines + CountLines(m_carry.data(), m_carry.data() + m_carry.size());
  const std::size_t to = size - kAhead;
  if (m_findings.size() < kMaxFindings) Scan(data, size, kBack, to, linesAtData);
  const std::size_t keep = to - kBack;
  m_carryLines = linesAtData + CountLines(data, data + keep);
  m_carry.assign(data + keep, data + size);
  m_carryFrom = kBack;
}

void SecretScanner::Finish() {
  Scan(m_carry.data(), m_carry.size(), m_carryFrom, m_carry.size(), m_carryLines);
  std::vector<std::uint8_t>().swap(m_carry);
  std::vector<std::uint8_t>().swap(m_joined);
  m_carryFrom = 0;
}

void SecretScanner::Reset() { *this = SecretScanner(); }

void SecretScanner::Scan(const std::uint8_t* buffer, std::size_t size, std::size_t from,
                         std::size_t to, std::uint64_t lines) {
  m_lineBuffer = buffer;
  m_lineAt = 0;
  m_lineCount = lines;
  std::size_t i = from;
#if defined(__SSE2__)
  // Sixteen bytes at a time, past every byte that is no anchor beside a byte that could follow
  // one (or beside a zero, for UTF-16): what is left is exactly what Judge would look at.
  if (i == 0 && i < to) Judge(buffer, size, i++);
  const __m128i zero = _mm_setzero_si128();
  __m128i anchors[kAnchorBytes.size()];
  __m128i seconds[kSeconds.size()];
  Splat(kAnchorBytes, anchors);
  Splat(kSeconds, seconds);
  while (i + 17 <= size && i + 16 <= to && m_findings.size() < kMaxFindings) {
    const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(buffer + i));
    const __m128i anchor = AnyOf(here, anchors);
    if (_mm_movemask_epi8(anchor) == 0) {  // most blocks of binary data
      i += 16;
      continue;
    }
    const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(buffer + i + 1));
    const __m128i last = _mm_loadu_si128(reinterpret_cast<const __m128i*>(buffer + i - 1));
    const __m128i follows = _mm_or_si128(
        AnyOf(next, seconds), _mm_or_si128(_mm_cmpeq_epi8(next, zero), _mm_cmpeq_epi8(last, zero)));
    unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(anchor, follows)));
    while (mask != 0 && m_findings.size() < kMaxFindings) {
      Judge(buffer, size, i + static_cast<std::size_t>(__builtin_ctz(mask)));
      mask &= mask - 1;
    }
    i += 16;
  }
#endif
  for (; i < to && m_findings.size() < kMaxFindings; ++i) Judge(buffer, size, i);
}

void SecretScanner::Judge(const std::uint8_t* buffer, std::size_t size, std::size_t i) {
  const std::uint8_t c = buffer[i];
  if (!kAnchors[c]) return;
  if (i + 1 < size && SecondFits(c, buffer[i + 1])) {
    if (const auto kind = Check({buffer + i, std::min(i, kBack), std::min(size - i, kAhead)})) {
      Add(*kind, buffer, i);
    }
    return;
  }
  // UTF-16, either order: the ASCII characters stand every other byte, beside zeros.
  const bool wide = (i + 1 < size && buffer[i + 1] == 0) || (i > 0 && buffer[i - 1] == 0);
  if (!wide || i + 2 >= size || !SecondFits(c, buffer[i + 2])) return;
  constexpr std::size_t kWideBack = kBack / 2;
  constexpr std::size_t kWideAhead = kAhead / 2;
  std::array<std::uint8_t, kWideBack + kWideAhead> narrow;
  const std::size_t back = std::min(i / 2, kWideBack);
  const std::size_t ahead = std::min((size - i + 1) / 2, kWideAhead);
  for (std::size_t k = 0; k < back; ++k) narrow[back - 1 - k] = buffer[i - 2 * (k + 1)];
  for (std::size_t k = 0; k < ahead; ++k) narrow[back + k] = buffer[i + 2 * k];
  if (const auto kind = Check({narrow.data() + back, back, ahead})) Add(*kind, buffer, i);
}

void SecretScanner::Add(CredentialKind kind, const std::uint8_t* buffer, std::size_t at) {
  m_lineCount += CountLines(m_lineBuffer + m_lineAt, buffer + at);
  m_lineAt = at;
  const std::uint64_t line = m_lineCount + 1;
  for (const CredentialFinding& found : m_findings) {
    if (found.kind == kind && found.line == line) return;
  }
  m_findings.push_back({kind, line});
}

}  // namespace catalogue
