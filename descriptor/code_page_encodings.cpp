#include "descriptor/code_page_encodings.h"

#include <libxml/encoding.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/code_page.h"

namespace descriptor {
namespace {

struct ByteRange {
  unsigned char first;
  unsigned char last;
  bool Holds(unsigned byte) const { return first != 0 && byte >= first && byte <= last; }
};

// A code that glibc reads otherwise than the code page: its bytes, first byte highest, and
// glibc's character for it (0: glibc has none).
struct Override {
  std::uint32_t code;
  char16_t character;
};

struct CharacterRange {
  char16_t first;
  char16_t last;
};

// A character and a mark after it that glibc reads as one character.
struct Composition {
  char16_t base;
  char16_t mark;
  char16_t composed;
};

#include "descriptor/code_page_compositions.inc"

// How glibc's iconv reads one encoding, and the code page that holds most of it. A byte of 0x80 or
// more that none of the ranges holds is no character. The ranges are glibc's, also where the code
// page's differ, so that a chunk that ends inside a code waits for the rest exactly when glibc
// does.
struct Encoding {
  const char* name;  // glibc's
  std::span<const char* const> aliases;
  unsigned codePage;
  ByteRange singles{0x80, 0xFF};        // bytes read alone through the code page
  std::array<ByteRange, 2> leads{};     // bytes that start a code of two
  ByteRange trails{};                   // when set, the only second bytes of a code of two
  ByteRange refusedLeads{};             // leads of codes that are no characters at all
  std::array<ByteRange, 2> controls{};  // bytes read as the C1 control of their own number
  // EUC-JP's codes of three bytes, 0x8F and two more: code page 20932 writes them in two, the
  // second without its top bit. middle holds the second bytes that glibc waits on.
  unsigned char threeByteLead = 0;
  ByteRange middle{};
  // Whether glibc also reads codes as private-use characters; where it reads none, the code
  // page's private-use characters are no characters either. Its C1 controls never are.
  bool privateUse = false;
  std::span<const Override> overrides{};
  std::span<const Composition> compositions{};  // sorted by base, then mark
  CharacterRange waiting{};                     // characters that glibc holds back for a mark
  bool composedCharactersCompose = false;       // whether a composed one takes a further mark
};

constexpr const char* kCp1250Names[] = {"MS-EE", "WINDOWS-1250"};
constexpr const char* kCp1251Names[] = {"MS-CYRL", "WINDOWS-1251"};
constexpr const char* kCp1252Names[] = {"MS-ANSI", "WINDOWS-1252"};
constexpr const char* kCp1253Names[] = {"MS-GREEK", "WINDOWS-1253"};
constexpr const char* kCp1254Names[] = {"MS-TURK", "WINDOWS-1254"};
constexpr const char* kCp1255Names[] = {"MS-HEBR", "WINDOWS-1255"};
constexpr const char* kCp1256Names[] = {"MS-ARAB", "WINDOWS-1256"};
constexpr const char* kCp1257Names[] = {"WINBALTRIM", "WINDOWS-1257"};
constexpr const char* kCp1258Names[] = {"WINDOWS-1258"};
constexpr const char* kKoi8RNames[] = {"CSKOI8R", "KOI8R"};
constexpr const char* kKoi8UNames[] = {"KOI8U"};
constexpr const char* kSjisNames[] = {"CSSHIFTJIS", "MS_KANJI", "SHIFT-JIS", "SHIFT_JIS"};
constexpr const char* kCp932Names[] = {"CSWINDOWS31J", "MS932", "SJIS-OPEN", "SJIS-WIN",
                                       "WINDOWS-31J"};
constexpr const char* kEucJpNames[] = {"CSEUCPKDFMTJAPANESE", "EUCJP", "OSF00030010", "UJIS"};
constexpr const char* kEucKrNames[] = {"CSEUCKR", "EUCKR", "OSF0004000A"};
constexpr const char* kUhcNames[] = {"CP949", "MSCP949", "OSF100203B5"};
// The library's own decoder of ISO 8859-7 lacks the three characters added in 2003.
constexpr const char* kGreekNames[] = {
    "ISO-8859-7", "8859_7",     "CP813",      "CSISOLATINGREEK", "ECMA-118",
    "ELOT_928",   "GREEK8",     "GREEK",      "IBM813",          "ISO8859-7",
    "ISO88597",   "ISO-IR-126", "ISO_8859-7", "ISO_8859-7:1987", "OSF00010007"};
// glibc's CP950 is its Big5, not Microsoft's code page 950.
constexpr const char* kBig5Names[] = {"BIG-5", "BIG-FIVE", "BIGFIVE", "CN-BIG5", "CP950"};

// Where the code page (as Wine 8 has it) reads a code otherwise than glibc 2.36;
// code_page_agreement_test.py compares every code.
constexpr Override kCp1255Overrides[] = {{0xCA, 0}};  // a point that glibc's table lacks
// The two box-drawing characters of KOI8-U where code page 21866 has Belarusian letters.
constexpr Override kKoi8UOverrides[] = {{0xAE, 0x255D}, {0xBE, 0x256C}};
// JIS X 0201's yen sign and overline, and JIS X 0208's own forms where code page 932 has the
// full-width ones.
constexpr Override kSjisOverrides[] = {
    {0x5C, 0x00A5},   {0x7E, 0x203E},   {0x8160, 0x301C}, {0x8161, 0x2016},
    {0x817C, 0x2212}, {0x8191, 0x00A2}, {0x8192, 0x00A3}, {0x81CA, 0x00AC},
};
// Quotation marks where code page 28597 has the older accents, and 2003's euro, drachma and
// ypogegrammeni.
constexpr Override kGreekOverrides[] = {
    {0xA1, 0x2018}, {0xA2, 0x2019}, {0xA4, 0x20AC}, {0xA5, 0x20AF}, {0xAA, 0x037A}};
constexpr Override kEucKrOverrides[] = {{0xA2E8, 0x327E}};  // added to KS X 1001 in 2002
constexpr Override kEucJpOverrides[] = {{0x8FA2B7, 0xFF5E}};

constexpr ByteRange kNone{};
constexpr ByteRange kEucBytes{0xA1, 0xFE};

// At most 50 decoders fit in the library: 22 are its own and 3 Chinese.
constexpr Encoding kEncodings[] = {
    {.name = "CP1250", .aliases = kCp1250Names, .codePage = 1250},
    {.name = "CP1251", .aliases = kCp1251Names, .codePage = 1251},
    {.name = "CP1252", .aliases = kCp1252Names, .codePage = 1252},
    {.name = "CP1253", .aliases = kCp1253Names, .codePage = 1253},
    {.name = "CP1254", .aliases = kCp1254Names, .codePage = 1254},
    {.name = "CP1255",
     .aliases = kCp1255Names,
     .codePage = 1255,
     .overrides = kCp1255Overrides,
     .compositions = k1255Compositions,
     .waiting = k1255Waiting,
     .composedCharactersCompose = k1255ComposedCharactersCompose},
    {.name = "CP1256", .aliases = kCp1256Names, .codePage = 1256},
    {.name = "CP1257", .aliases = kCp1257Names, .codePage = 1257},
    {.name = "CP1258",
     .aliases = kCp1258Names,
     .codePage = 1258,
     .compositions = k1258Compositions,
     .waiting = k1258Waiting,
     .composedCharactersCompose = k1258ComposedCharactersCompose},
    {.name = "KOI8-R", .aliases = kKoi8RNames, .codePage = 20866},
    {.name = "KOI8-U", .aliases = kKoi8UNames, .codePage = 21866, .overrides = kKoi8UOverrides},
    {.name = "ISO_8859-7:2003",
     .aliases = kGreekNames,
     .codePage = 28597,
     .singles = {0xA0, 0xFF},
     .controls = {{{0x80, 0x9F}, kNone}},
     .overrides = kGreekOverrides},
    {.name = "SJIS",
     .aliases = kSjisNames,
     .codePage = 932,
     .singles = {0xA1, 0xDF},
     .leads = {{{0x81, 0x9F}, {0xE0, 0xEA}}},
     .refusedLeads = {0x85, 0x87},
     .overrides = kSjisOverrides},
    {.name = "CP932",
     .aliases = kCp932Names,
     .codePage = 932,
     .singles = {0xA1, 0xDF},
     .leads = {{{0x81, 0x9F}, {0xE0, 0xFC}}},
     .privateUse = true},
    {.name = "EUC-JP",
     .aliases = kEucJpNames,
     .codePage = 20932,
     .singles = kNone,
     .leads = {{{0x8E, 0x8E}, {0xA0, 0xFE}}},
     .trails = kEucBytes,
     .controls = {{{0x80, 0x8D}, {0x90, 0x9F}}},
     .threeByteLead = 0x8F,
     .middle = {0xA2, 0xED},
     .overrides = kEucJpOverrides},
    {.name = "EUC-KR",
     .aliases = kEucKrNames,
     .codePage = 949,
     .singles = kNone,
     .leads = {{{0xA1, 0xFF}, kNone}},
     .trails = kEucBytes,
     .controls = {{{0x80, 0x9F}, kNone}},
     .overrides = kEucKrOverrides},
    {.name = "UHC",
     .aliases = kUhcNames,
     .codePage = 949,
     .singles = kNone,
     .leads = {{{0x81, 0xC8}, {0xCA, 0xFD}}}},
    {.name = "BIG5",
     .aliases = kBig5Names,
     .codePage = 950,
     .singles = kNone,
     .leads = {{{0xA1, 0xF9}, kNone}},
     .controls = {{{0x80, 0x80}, kNone}},
     .privateUse = true},
};
constexpr std::size_t kEncodingCount = std::size(kEncodings);

// glibc's further names of the other ISO 8859 parts, each read by the library's decoder of the
// first.
constexpr const char* kIso8859Names[][16] = {
    {"ISO-8859-1", "8859_1", "CP819", "CSISOLATIN1", "IBM819", "ISO8859-1", "ISO88591",
     "ISO-IR-100", "ISO_8859-1", "ISO_8859-1:1987", "L1", "LATIN1", "OSF00010001"},
    {"ISO-8859-2", "8859_2", "CP912", "CSISOLATIN2", "IBM912", "ISO8859-2", "ISO88592",
     "ISO-IR-101", "ISO_8859-2", "ISO_8859-2:1987", "L2", "LATIN2", "OSF00010002"},
    {"ISO-8859-3", "8859_3", "CSISOLATIN3", "ISO8859-3", "ISO88593", "ISO-IR-109", "ISO_8859-3",
     "ISO_8859-3:1988", "L3", "LATIN3", "OSF00010003"},
    {"ISO-8859-4", "8859_4", "CSISOLATIN4", "ISO8859-4", "ISO88594", "ISO-IR-110", "ISO_8859-4",
     "ISO_8859-4:1988", "L4", "LATIN4", "OSF00010004"},
    {"ISO-8859-5", "8859_5", "CP915", "CSISOLATINCYRILLIC", "CYRILLIC", "IBM915", "ISO8859-5",
     "ISO88595", "ISO-IR-144", "ISO_8859-5", "ISO_8859-5:1988", "OSF00010005"},
    {"ISO-8859-6", "8859_6", "ARABIC", "ASMO-708", "CP1089", "CSISOLATINARABIC", "ECMA-114",
     "IBM1089", "ISO8859-6", "ISO88596", "ISO-IR-127", "ISO_8859-6", "ISO_8859-6:1987",
     "OSF00010006"},
    {"ISO-8859-8", "8859_8", "CP916", "CSISOLATINHEBREW", "HEBREW", "IBM916", "ISO8859-8",
     "ISO88598", "ISO-IR-138", "ISO_8859-8", "ISO_8859-8:1988", "OSF00010008"},
    {"ISO-8859-9", "8859_9", "CP920", "CSISOLATIN5", "ECMA-128", "IBM920", "ISO8859-9", "ISO88599",
     "ISO-IR-148", "ISO_8859-9", "ISO_8859-9:1989", "L5", "LATIN5", "OSF00010009", "TS-5881"},
    {"ISO-8859-10", "CSISOLATIN6", "ISO8859-10", "ISO885910", "ISO-IR-157", "ISO_8859-10",
     "ISO_8859-10:1992", "L6", "LATIN6", "OSF0001000A"},
    {"ISO-8859-11", "ISO8859-11", "ISO885911"},
    {"ISO-8859-13", "BALTIC", "ISO8859-13", "ISO885913", "ISO-IR-179", "L7", "LATIN7"},
    {"ISO-8859-14", "ISO8859-14", "ISO885914", "ISO-CELTIC", "ISO-IR-199", "ISO_8859-14",
     "ISO_8859-14:1998", "L8", "LATIN8"},
    {"ISO-8859-15", "ISO8859-15", "ISO885915", "ISO-IR-203", "ISO_8859-15", "ISO_8859-15:1998",
     "LATIN9", "LATIN-9"},
    {"ISO-8859-16", "ISO8859-16", "ISO885916", "ISO-IR-226", "ISO_8859-16", "ISO_8859-16:2001",
     "L10", "LATIN10"},
};

// An encoding's codes as characters (0: none). Codes of two bytes by lead byte 0x80 to 0xFF and
// trail byte; EUC-JP's of three by their last two bytes, 0xA1 to 0xFE each.
struct Table {
  std::array<char16_t, 256> single{};
  std::vector<char16_t> pairs;
  std::vector<char16_t> triples;
};

constexpr std::size_t kTrailCount = 0xFE - 0xA1 + 1;

std::size_t PairIndex(unsigned lead, unsigned trail) { return (lead - 0x80) * 256 + trail; }
std::size_t TripleIndex(unsigned middle, unsigned last) {
  return (middle - 0xA1) * kTrailCount + (last - 0xA1);
}

// The one character that the code page makes of bytes, or 0 under the rules of Encoding.
char16_t CodePageCharacter(const Encoding& encoding, std::initializer_list<unsigned> bytes) {
  std::string text;
  for (const unsigned byte : bytes) text += static_cast<char>(byte);
  const std::optional<std::u16string> decoded = platform::DecodeCodePage(encoding.codePage, text);
  if (!decoded || decoded->size() != 1) return 0;
  const char16_t c = (*decoded)[0];
  if ((c >= 0x80 && c <= 0x9F) || (c >= 0xD800 && c <= 0xDFFF)) return 0;
  if (c >= 0xE000 && c <= 0xF8FF && !encoding.privateUse) return 0;
  return c;
}

bool HasLeads(const Encoding& encoding) { return encoding.leads[0].first != 0; }

bool IsLead(const Encoding& encoding, unsigned byte) {
  return encoding.leads[0].Holds(byte) || encoding.leads[1].Holds(byte);
}

Table ReadTable(const Encoding& encoding) {
  Table table;
  for (unsigned byte = 1; byte < 0x80; ++byte) table.single[byte] = static_cast<char16_t>(byte);
  for (unsigned byte = 0x80; byte <= 0xFF; ++byte) {
    if (encoding.singles.Holds(byte)) {
      table.single[byte] = CodePageCharacter(encoding, {byte});
    } else if (encoding.controls[0].Holds(byte) || encoding.controls[1].Holds(byte)) {
      table.single[byte] = static_cast<char16_t>(byte);
    }
  }
  if (HasLeads(encoding)) {
    table.pairs.assign(0x80 * 256, 0);
    for (unsigned lead = 0x80; lead <= 0xFF; ++lead) {
      if (!IsLead(encoding, lead) || encoding.refusedLeads.Holds(lead)) continue;
      for (unsigned trail = 0; trail <= 0xFF; ++trail) {
        if (encoding.trails.first != 0 && !encoding.trails.Holds(trail)) continue;
        table.pairs[PairIndex(lead, trail)] = CodePageCharacter(encoding, {lead, trail});
      }
    }
  }
  if (encoding.threeByteLead != 0) {
    table.triples.assign(kTrailCount * kTrailCount, 0);
    for (unsigned middle = encoding.middle.first; middle <= encoding.middle.last; ++middle) {
      for (unsigned last = 0xA1; last <= 0xFE; ++last) {
        table.triples[TripleIndex(middle, last)] =
            CodePageCharacter(encoding, {middle, last - 0x80});
      }
    }
  }
  for (const Override& override : encoding.overrides) {
    if (override.code <= 0xFF) {
      table.single[override.code] = override.character;
    } else if (override.code <= 0xFFFF) {
      table.pairs[PairIndex(override.code >> 8, override.code & 0xFF)] = override.character;
    } else {
      table.triples[TripleIndex(override.code >> 8 & 0xFF, override.code & 0xFF)] =
          override.character;
    }
  }
  return table;
}

const Table& TableOf(std::size_t index) {
  static std::array<std::once_flag, kEncodingCount> once;
  static std::array<Table, kEncodingCount> tables;
  std::call_once(once[index], [index] { tables[index] = ReadTable(kEncodings[index]); });
  return tables[index];
}

bool SystemHasCodePage(unsigned codePage) {
  return platform::DecodeCodePage(codePage, "A").has_value();
}

// One step through the input: the bytes taken and the character read (0: none); no bytes when
// the input ends before the character is known.
struct Step {
  std::size_t length;
  char16_t character;
};

Step NextCode(const Encoding& encoding, const Table& table, const unsigned char* in,
              std::size_t size) {
  const unsigned byte = in[0];
  if (IsLead(encoding, byte)) {
    if (size < 2) return {0, 0};
    return {2, table.pairs[PairIndex(byte, in[1])]};
  }
  if (byte != 0 && byte == encoding.threeByteLead) {
    if (size < 2) return {0, 0};
    if (!encoding.middle.Holds(in[1])) return {1, 0};
    if (size < 3) return {0, 0};
    if (in[2] < 0xA1 || in[2] > 0xFE) return {1, 0};
    return {3, table.triples[TripleIndex(in[1], in[2])]};
  }
  return {1, table.single[byte]};
}

bool IsBase(const Encoding& encoding, char16_t c) {
  const auto found =
      std::lower_bound(encoding.compositions.begin(), encoding.compositions.end(), c,
                       [](const Composition& entry, char16_t key) { return entry.base < key; });
  return found != encoding.compositions.end() && found->base == c;
}

char16_t Composed(const Encoding& encoding, char16_t base, char16_t mark) {
  const auto found = std::lower_bound(
      encoding.compositions.begin(), encoding.compositions.end(), std::pair(base, mark),
      [](const Composition& entry, std::pair<char16_t, char16_t> key) {
        return std::pair(entry.base, entry.mark) < key;
      });
  if (found == encoding.compositions.end() || found->base != base || found->mark != mark) return 0;
  return found->composed;
}

// The next character with the marks that glibc composes into it. A character that glibc holds
// back for a mark waits until what follows it is there, so that a chunk never ends between the
// two; at the very end of the input it stays unread, as libxml2 never flushes glibc's converter.
Step NextCharacter(const Encoding& encoding, const Table& table, const unsigned char* in,
                   std::size_t size) {
  Step step = NextCode(encoding, table, in, size);
  bool waits = step.character != 0 && step.character >= encoding.waiting.first &&
               step.character <= encoding.waiting.last;
  while (waits) {
    if (step.length == size) return {0, 0};
    const Step mark = NextCode(encoding, table, in + step.length, size - step.length);
    if (mark.length == 0) return {0, 0};
    const char16_t composed =
        mark.character == 0 ? 0 : Composed(encoding, step.character, mark.character);
    if (composed == 0) break;
    step = {step.length + mark.length, composed};
    waits = encoding.composedCharactersCompose && IsBase(encoding, composed);
  }
  return step;
}

std::size_t Utf8Length(char16_t c) { return c < 0x80 ? 1 : c < 0x800 ? 2 : 3; }

void WriteUtf8(char16_t c, unsigned char* out) {
  if (c < 0x80) {
    out[0] = static_cast<unsigned char>(c);
  } else if (c < 0x800) {
    out[0] = static_cast<unsigned char>(0xC0 | c >> 6);
    out[1] = static_cast<unsigned char>(0x80 | (c & 0x3F));
  } else {
    out[0] = static_cast<unsigned char>(0xE0 | c >> 12);
    out[1] = static_cast<unsigned char>(0x80 | (c >> 6 & 0x3F));
    out[2] = static_cast<unsigned char>(0x80 | (c & 0x3F));
  }
}

// The XML library's input-decoder contract; see chinese_encodings.h.
int Decode(std::size_t index, unsigned char* out, int* outSize, const unsigned char* in,
           int* inSize) {
  const Encoding& encoding = kEncodings[index];
  const Table& table = TableOf(index);
  const std::size_t capacity = *outSize > 0 ? static_cast<std::size_t>(*outSize) : 0;
  const std::size_t size = *inSize > 0 ? static_cast<std::size_t>(*inSize) : 0;
  std::size_t position = 0;
  std::size_t written = 0;
  bool valid = true;
  while (position < size) {
    const Step step = NextCharacter(encoding, table, in + position, size - position);
    if (step.length == 0) break;  // the rest comes with the next chunk
    if (step.character == 0) {
      valid = false;
      break;
    }
    const std::size_t length = Utf8Length(step.character);
    if (written + length > capacity) break;
    WriteUtf8(step.character, out + written);
    written += length;
    position += step.length;
  }
  *outSize = static_cast<int>(written);
  *inSize = static_cast<int>(position);
  return valid ? *outSize : -2;
}

template <std::size_t I>
int DecodeAs(unsigned char* out, int* outSize, const unsigned char* in, int* inSize) {
  return Decode(I, out, outSize, in, inSize);
}

template <std::size_t... I>
constexpr std::array<InputDecoder, sizeof...(I)> MakeDecoders(std::index_sequence<I...>) {
  return {DecodeAs<I>...};
}

constexpr std::array<InputDecoder, kEncodingCount> kDecoders =
    MakeDecoders(std::make_index_sequence<kEncodingCount>());

bool SameName(std::string_view a, std::string_view b) {
  const auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; };
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [&](char x, char y) { return upper(x) == upper(y); });
}

}  // namespace

InputDecoder FindCodePageDecoder(std::string_view name) {
  for (std::size_t i = 0; i < kEncodingCount; ++i) {
    const Encoding& encoding = kEncodings[i];
    const bool named = SameName(name, encoding.name) ||
                       std::any_of(encoding.aliases.begin(), encoding.aliases.end(),
                                   [name](const char* alias) { return SameName(name, alias); });
    if (named) return SystemHasCodePage(encoding.codePage) ? kDecoders[i] : nullptr;
  }
  return nullptr;
}

void RegisterCodePageEncodings() {
  for (std::size_t i = 0; i < kEncodingCount; ++i) {
    const Encoding& encoding = kEncodings[i];
    if (!SystemHasCodePage(encoding.codePage)) continue;
    // Documents are only read in these encodings, never written: no encoder.
    xmlNewCharEncodingHandler(encoding.name, kDecoders[i], nullptr);
    for (const char* alias : encoding.aliases) xmlAddEncodingAlias(encoding.name, alias);
  }
  for (const auto& names : kIso8859Names) {
    for (const char* alias : std::span(names).subspan(1)) {
      if (alias != nullptr) xmlAddEncodingAlias(names[0], alias);
    }
  }
}

}  // namespace descriptor
