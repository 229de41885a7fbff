// ferrobox-cli check PACKAGE [FOLDER] [--json] [--format F] [--max-size B] [--against OLD
// [--max-growth P]] [--host M]: reads a package as the host will and, with FOLDER, compares it
// with the package pack would write now; the budgets hold the package file's size and growth;
// the Windows images and type libraries inside are read for what Windows needs of them.
#ifndef FERROBOX_CLI_CHECK_COMMAND_H_
#define FERROBOX_CLI_CHECK_COMMAND_H_

#include <cstdint>
#include <optional>
#include <string>

#include "cli/arguments.h"
#include "cli/output.h"

namespace cli {

// What check is asked besides PACKAGE; paths absolute, empty for none.
struct CheckRequest {
  std::u16string package, folder;
  std::optional<std::uint64_t> maxSize;  // bytes
  std::u16string against;                // the earlier package to measure growth from
  std::optional<double> maxGrowth;       // percent; only with against
  Arguments::Format format = Arguments::Format::kPlain;
  std::string host;  // the process the DLLs are loaded into: x86, x64, arm64; empty for any
};

// Every finding on standard error, and on standard output the --json document, SARIF log or
// annotations. Returns 0 when all holds (notes allowed), 1 with findings, 2 when PACKAGE or OLD
// cannot be read.
int Check(const CheckRequest& request, Output& output);

}  // namespace cli

#endif  // FERROBOX_CLI_CHECK_COMMAND_H_
