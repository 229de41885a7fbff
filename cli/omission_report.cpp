/*
 * Turns what a folder listing left out into console lines, with names and reasons from the listing
 * passed through Printable first. A skipped name is also stored in the run's Output, while
 * ignore-file problems come back as a JSON array for the caller to place.
 */
#include "cli/omission_report.h"

#include "cli/console_texts.h"
#include "cli/json_documents.h"
#include "platform/process.h"

namespace cli {

Json ReportIgnoreProblems(const CPluginFileList::Omissions& omissions, Output& output) {
  Json json = Json::array();
  for (const catalogue::IgnoreFile::Problem& problem : omissions.ignoreLines) {
    json.push_back(JsonIgnoreProblem(problem));
    const std::string where =
        problem.line == 0 ? std::string() : " line " + std::to_string(problem.line);
    output.Err("ferrobox-cli: .ferroboxignore%s: %s (%s)\n", where.c_str(),
               Printable(problem.text).c_str(), Printable(problem.reason).c_str());
  }
  return json;
}

bool IgnoreFileUnusable(const CPluginFileList::Omissions& omissions) {
  return !omissions.ignoreLines.empty() && omissions.ignoreLines.front().line == 0;
}

void ReportSkipped(const CPluginFileList::Omissions::Skipped& skipped, Output& output) {
  output.Err("ferrobox-cli: left out %s (%s)\n", Printable(skipped.name).c_str(),
             SkipReasonText(skipped.reason));
  output.LeaveOut(skipped.name, SkipReasonText(skipped.reason));
}

std::string FailedFolder(const std::u16string& folder,
                         const CPluginFileList::Omissions& omissions) {
  return Printable(omissions.walkFailure.Path().empty() ? folder : omissions.walkFailure.Path());
}

std::string UnreadFolderText(int error) {
  return "folder could not be read: " + Narrow(platform::SystemErrorText(error));
}

}  // namespace cli
