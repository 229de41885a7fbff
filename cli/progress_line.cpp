/*
 * Redraws one console line in place with a carriage return, throttled by the steady clock; the
 * destructor adds the newline only if something was drawn.
 */
#include "cli/progress_line.h"

#include "platform/console.h"

namespace cli {

ProgressLine::ProgressLine(std::size_t total, Output& output)
    : m_output(output),
      m_total(total),
      m_enabled(!output.Quiet() && platform::IsTerminal(platform::ConsoleStream::kError)) {}

ProgressLine::~ProgressLine() {
  if (m_shown) m_output.Err("\n");
}

void ProgressLine::Update(const zip::ZipProgress& progress) {
  if (!m_enabled) return;
  const auto now = std::chrono::steady_clock::now();
  std::lock_guard<std::mutex> lock(m_mutex);
  // Of updates at 0.9, 1.05 and 1.1 seconds only the second is drawn: the third comes 50 ms after
  // it.
  if (now - m_start < std::chrono::seconds(1) || now - m_last < std::chrono::milliseconds(100)) {
    return;
  }
  m_last = now;
  m_shown = true;
  m_output.Err("\r%zu / %zu files, %.1f MB", progress.entriesWritten, m_total,
               static_cast<double>(progress.bytesRead) / (1024.0 * 1024.0));
}

}  // namespace cli
