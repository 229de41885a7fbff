// check's findings as CI reads them: a SARIF 2.1.0 log (--format sarif) and GitHub Actions
// workflow-command lines (--format github). Pure functions; do not fail.
#ifndef FERROBOX_CLI_CHECK_REPORT_H_
#define FERROBOX_CLI_CHECK_REPORT_H_

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "packaging/check_finding.h"

namespace cli {

// What check says besides its findings: the growth since --against OLD, when given.
struct CheckNote {
  std::optional<std::string> growth;  // one sentence
};

// The log: one run, every rule of packaging::CheckRules in the driver, the package as the run's
// one artifact, and one result per finding located at its entry's name (a relative URI reference
// under the package), or at the package itself. Ends in a line break.
std::string SarifLog(std::u16string_view package,
                     const std::vector<packaging::CheckFinding>& findings, const CheckNote& note,
                     std::string_view version);

// One "::error", "::warning" or "::notice" (a note) line per finding, and a "::notice" for the
// growth.
std::string GithubAnnotations(std::u16string_view package,
                              const std::vector<packaging::CheckFinding>& findings,
                              const CheckNote& note);

// bytes as a URI path: unreserved characters and '/' kept, everything else %XX (upper case).
std::string UriPath(std::string_view bytes);

}  // namespace cli

#endif  // FERROBOX_CLI_CHECK_REPORT_H_
