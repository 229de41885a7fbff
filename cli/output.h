// Output: where one run of ferrobox-cli writes. Texts go to standard output and standard error as
// UTF-8 (a console shows them in its own characters); a write to standard output that fails is
// remembered, so that the run cannot end as a success. With --json, the run's "left_out" members
// gather here until the command writes its document. Owned by the run; one thread.
#ifndef FERROBOX_CLI_OUTPUT_H_
#define FERROBOX_CLI_OUTPUT_H_

#include <string>
#include <string_view>
#include <vector>

// mingw's printf family is Microsoft's unless told otherwise; the C++ runtime uses the ANSI one,
// which is what gnu_printf checks against. Clang knows only printf.
#if defined(__MINGW32__) && !defined(__clang__)
#define FERROBOX_PRINTF_STYLE gnu_printf
#else
#define FERROBOX_PRINTF_STYLE printf
#endif

namespace cli {

class Output {
 public:
  // Formatted text to standard output, and to standard error.
  [[gnu::format(FERROBOX_PRINTF_STYLE, 2, 3)]] void Out(const char* format, ...);
  [[gnu::format(FERROBOX_PRINTF_STYLE, 2, 3)]] void Err(const char* format, ...);

  // Whether a write to standard output failed.
  bool Failed() const { return m_failed; }

  // Whether the command writes a JSON document instead of lines.
  bool Json() const { return m_json; }
  void WantJson() { m_json = true; }

  // Whether pack prints neither its summary nor what it left out for a risk (--quiet).
  bool Quiet() const { return m_quiet; }
  void WantQuiet() { m_quiet = true; }

  // Adds a member to "left_out": a name not packed or listed, and why.
  struct LeftOutName {
    std::u16string name;
    std::string reason;
  };
  void LeaveOut(std::u16string_view name, std::string_view reason);
  const std::vector<LeftOutName>& LeftOut() const { return m_leftOut; }

 private:
  bool m_failed = false;
  bool m_json = false;
  bool m_quiet = false;
  std::vector<LeftOutName> m_leftOut;
};

// UTF-8 of the product's UTF-16 text.
std::string Narrow(std::u16string_view text);

// A name as it may reach a terminal: control characters (C0, DEL and C1) and bytes that are not
// UTF-8 are written as escapes, so that a file name cannot move the cursor or recolour the screen.
std::string Printable(std::string_view text);
std::string Printable(std::u16string_view text);

}  // namespace cli

#endif  // FERROBOX_CLI_OUTPUT_H_
