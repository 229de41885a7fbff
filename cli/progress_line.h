// ProgressLine: pack's progress on standard error when that is a terminal, once the job has taken
// longer than a second, at most ten times a second. Update comes through the packer's progress
// callback, on the thread running the pack; the line is ended when the object goes.
#ifndef FERROBOX_CLI_PROGRESS_LINE_H_
#define FERROBOX_CLI_PROGRESS_LINE_H_

#include <chrono>
#include <cstddef>
#include <mutex>

#include "cli/output.h"
#include "zip/zip_writer.h"

namespace cli {

class ProgressLine {
 public:
  // total: the entries the package will hold. output must outlive the line.
  ProgressLine(std::size_t total, Output& output);
  ~ProgressLine();
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  void Update(const zip::ZipProgress& progress);

 private:
  Output& m_output;
  std::size_t m_total;
  bool m_enabled;
  bool m_shown = false;
  std::mutex m_mutex;
  std::chrono::steady_clock::time_point m_start = std::chrono::steady_clock::now();
  std::chrono::steady_clock::time_point m_last;
};

}  // namespace cli

#endif  // FERROBOX_CLI_PROGRESS_LINE_H_
