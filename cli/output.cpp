/*
 * Builds each message whole in memory before handing it to a console stream, and keeps left-out
 * names until they are asked for. Out and Err write the formatted text unescaped, so callers pass
 * names through Printable first.
 */
#include "cli/output.h"

#include <cstdarg>
#include <cstdio>

#include "platform/console.h"
#include "platform/text.h"

namespace cli {

namespace {

std::string Format(const char* format, va_list arguments) {
  va_list copy;
  // Measuring uses up an argument list, so it gets a copy and the writing pass keeps the original.
  va_copy(copy, arguments);
  const int size = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  std::string text(size > 0 ? static_cast<std::size_t>(size) : 0, '\0');
  // For "%d" with 42, size is 2 and three bytes are written, the last a null over the string's own
  // terminator.
  if (size > 0) std::vsnprintf(text.data(), text.size() + 1, format, arguments);
  return text;
}

}  // namespace

void Output::Out(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  if (!platform::WriteText(platform::ConsoleStream::kOutput, Format(format, arguments))) {
    m_failed = true;
  }
  va_end(arguments);
}

void Output::Err(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  platform::WriteText(platform::ConsoleStream::kError, Format(format, arguments));
  va_end(arguments);
}

void Output::LeaveOut(std::u16string_view name, std::string_view reason) {
  m_leftOut.push_back({std::u16string(name), std::string(reason)});
}

std::string Narrow(std::u16string_view text) { return platform::Utf16ToUtf8(text); }

std::string Printable(std::string_view text) {
  std::string out;
  char escape[8];
  for (std::size_t i = 0; i < text.size();) {
    char32_t c = 0;
    const std::size_t length = platform::DecodeUtf8(text, i, &c);
    // An undecodable byte is escaped alone and decoding resumes at the next byte; a newline
    // becomes \x0a.
    if (length == 0 || c < 0x20 || c == 0x7F) {
      std::snprintf(escape, sizeof escape, "\\x%02x", static_cast<unsigned char>(text[i]));
      out += escape;
      ++i;
    } else if (c >= 0x80 && c < 0xA0) {
      std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(c));
      out += escape;
      i += length;
    } else {
      out.append(text.substr(i, length));
      i += length;
    }
  }
  return out;
}

std::string Printable(std::u16string_view text) { return Printable(Narrow(text)); }

}  // namespace cli
