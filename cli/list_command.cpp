#include "cli/list_command.h"

#include <cstdio>
#include <vector>

#include "catalogue/windows_names.h"
#include "cli/console_texts.h"
#include "cli/json_documents.h"
#include "cli/listed_folder.h"
#include "cli/omission_report.h"
#include "platform/process.h"

namespace cli {

namespace {

// A row as list prints it: tick mark, size, date, name and why it starts unticked.
std::string ListLine(const ListedFolder::Row& row) {
  const CPluginFileList::RowFacts& facts = *row.facts;
  const auto& issue = facts.windowsName;
  // A file unticked for another reason (or a folder out of reach) still says that Windows cannot
  // unpack it.
  const bool extraMark = issue && (facts.unreadFolder ||
                                   facts.reason.kind != catalogue::TickReason::Kind::kWindowsName);
  char head[128];
  std::snprintf(head, sizeof head, "%s %8s  %-16s  ", row.ticked ? "[x]" : "[ ]",
                Narrow(row.sizeText).c_str(), Narrow(row.dateText).c_str());
  std::string text = head + Printable(row.name);
  if (facts.unreadFolder) {
    text += "  (" + UnreadFolderText(facts.folderError) + ")";
  } else if (!row.ticked) {
    text += "  (" + Printable(ReasonTextForConsole(facts.reason)) + ")";
  }
  if (extraMark) {
    text += "  (cannot be unpacked on Windows: " +
            Printable(catalogue::WindowsNameIssueConsoleText(*issue)) + ")";
  }
  return text;
}

}  // namespace

int FailOnUnusableIgnoreFile(Output& output) {
  output.Err(
      "ferrobox-cli: .ferroboxignore cannot be used, so which files to keep out is unknown; "
      "mend or remove it\n");
  if (output.Json()) output.Out("%s", JsonError(".ferroboxignore cannot be used").c_str());
  return 1;
}

int List(const std::u16string& folder, Output& output) {
  ListedFolder listed(folder);
  const CPluginFileList::Omissions& omissions = listed.Omissions();
  Json problems = ReportIgnoreProblems(omissions, output);
  if (IgnoreFileUnusable(omissions)) return FailOnUnusableIgnoreFile(output);
  const std::vector<ListedFolder::Row> rows = listed.Rows();
  // "left_out" names the skipped names and the folders out of reach in walk order.
  std::size_t skipped = 0;
  const auto reportSkipped = [&](std::size_t listedBefore) {
    for (; skipped < omissions.skipped.size() &&
           omissions.skipped[skipped].listedBefore <= listedBefore;
         ++skipped) {
      ReportSkipped(omissions.skipped[skipped], output);
    }
  };
  for (std::size_t i = 0; i < rows.size(); ++i) {
    reportSkipped(i);
    if (rows[i].facts->unreadFolder) {
      output.LeaveOut(rows[i].name, UnreadFolderText(rows[i].facts->folderError));
    }
  }
  reportSkipped(rows.size());
  if (!omissions.walkFailure) {
    // What was listed is not all there is: a script must not take it for the whole folder.
    output.Err("ferrobox-cli: cannot read folder %s: %s\n", FailedFolder(folder, omissions).c_str(),
               Narrow(platform::SystemErrorText(omissions.walkFailure)).c_str());
    return 1;
  }
  Json files = Json::array();
  for (const ListedFolder::Row& row : rows) {
    if (output.Json()) {
      files.push_back(JsonFile(row));
    } else {
      output.Out("%s\n", ListLine(row).c_str());
    }
  }
  if (output.Json()) {
    output.Out("%s",
               JsonListDocument(folder, std::move(files), JsonLeftOut(output), std::move(problems))
                   .c_str());
  }
  if (omissions.rowLimit) {
    output.Err("ferrobox-cli: %s holds more than %d files; only the first %d are listed\n",
               Printable(folder).c_str(), listed.RowLimit(), listed.RowLimit());
    return 1;
  }
  return 0;
}

}  // namespace cli
