// Fuzz entry point for the credential scan: any bytes, in any pieces, must be scanned without a
// crash or a read outside them, and give the same findings whole as cut in three.
#include <cstddef>
#include <cstdint>

#include "catalogue/secret_scan.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  catalogue::SecretScanner whole;
  whole.Feed(data, size);
  whole.Finish();
  // Cuts that vary with the input, one of them often near the start.
  const std::size_t first = size == 0 ? 0 : data[0] % size;
  const std::size_t second = size == 0 ? 0 : first + (size - first) * (data[size - 1] % 8) / 8;
  catalogue::SecretScanner cut;
  cut.Feed(data, first);
  cut.Feed(data + first, second - first);
  cut.Feed(data + second, size - second);
  cut.Finish();
  const auto& a = whole.Findings();
  const auto& b = cut.Findings();
  if (a.size() != b.size()) __builtin_trap();
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].kind != b[i].kind || a[i].line != b[i].line) __builtin_trap();
  }
  return 0;
}
