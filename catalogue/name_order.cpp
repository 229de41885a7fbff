/*
 * Orders names by their upper-case code units. ComesBeforeInFolder maps both names through
 * UpperCaseCodeUnit and turns to the raw code units only on a tie. Both functions are pure, and
 * each code unit maps to exactly one other, so lengths never change.
 */
#include "catalogue/name_order.h"

#include <algorithm>

namespace catalogue {

char16_t UpperCaseCodeUnit(char16_t c) {
  const auto shifted = [c](int by) { return static_cast<char16_t>(c - by); };
  if (c < 0x80) return c >= u'a' && c <= u'z' ? shifted(0x20) : c;
  if (c < 0x100) {
    // This capital and the next lie outside the block, where the fixed shift cannot reach.
    if (c == 0xB5) return 0x39C;
    if (c == 0xFF) return 0x178;
    // 0xF7 is the division sign, not a letter.
    return c >= 0xE0 && c != 0xF7 ? shifted(0x20) : c;
  }
  if (c < 0x180) {
    // Latin Extended-A pairs each capital with the small letter after it, except in the runs
    // that start on an odd code unit.
    const bool oddRun = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
    if (c == 0x131 || c == 0x138 || c == 0x149 || c == 0x17F) return c;
    // For example 0x101 gives 0x100, but in an odd run 0x13A gives 0x139.
    return (oddRun ? (c % 2 == 0) : (c % 2 == 1)) ? shifted(1) : c;
  }
  if (c >= 0x3AC && c <= 0x3CE) {
    if (c == 0x3AC) return 0x386;
    if (c <= 0x3AF) return shifted(0x25);
    if (c == 0x3B0) return c;
    if (c == 0x3C2) return 0x3A3;  // final sigma
    if (c <= 0x3CB) return shifted(0x20);
    if (c == 0x3CC) return 0x38C;
    return shifted(0x3F);
  }
  if (c >= 0x430 && c <= 0x44F) return shifted(0x20);
  if (c >= 0x450 && c <= 0x45F) return shifted(0x50);
  if (c >= 0x561 && c <= 0x586) return shifted(0x30);  // Armenian
  if (c >= 0xFF41 && c <= 0xFF5A) return shifted(0x20);
  return c;
}

bool ComesBeforeInFolder(std::u16string_view a, std::u16string_view b) {
  const auto upperLess = [](char16_t x, char16_t y) {
    return UpperCaseCodeUnit(x) < UpperCaseCodeUnit(y);
  };
  if (std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), upperLess)) return true;
  if (std::lexicographical_compare(b.begin(), b.end(), a.begin(), a.end(), upperLess)) {
    return false;
  }
  // Reached only on a tie: "A" comes before "a".
  return a < b;
}

}  // namespace catalogue
