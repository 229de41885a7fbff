// What a listing of the plugin folder left out, said on standard error (and gathered for --json)
// in the same words by every command.
#ifndef FERROBOX_CLI_OMISSION_REPORT_H_
#define FERROBOX_CLI_OMISSION_REPORT_H_

#include <string>

#include "catalogue/plugin_file_list.h"
#include "cli/json_text.h"
#include "cli/output.h"

namespace cli {

// The ignore file's lines that could not be used, each on standard error (the rest still apply).
// Returns them as --json's "ignore_problems".
Json ReportIgnoreProblems(const CPluginFileList::Omissions& omissions, Output& output);

// True when the ignore file is there but cannot be read: which files to keep out is unknown.
bool IgnoreFileUnusable(const CPluginFileList::Omissions& omissions);

// A name the walk left out, on standard error and in "left_out".
void ReportSkipped(const CPluginFileList::Omissions::Skipped& skipped, Output& output);

// The folder where the walk failed, as shown: folder itself when the failure was at its top.
std::string FailedFolder(const std::u16string& folder, const CPluginFileList::Omissions& omissions);

// "folder could not be read: REASON", for a subfolder out of reach.
std::string UnreadFolderText(int error);

}  // namespace cli

#endif  // FERROBOX_CLI_OMISSION_REPORT_H_
