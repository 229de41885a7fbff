// The --json documents of list, pack, check and diff, and their members, built from what the
// commands found (shapes: docs/cli.md). Each document ends in a line break.
#ifndef FERROBOX_CLI_JSON_DOCUMENTS_H_
#define FERROBOX_CLI_JSON_DOCUMENTS_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/ignore_file.h"
#include "catalogue/starting_tick.h"
#include "cli/json_text.h"
#include "cli/listed_folder.h"
#include "cli/output.h"
#include "packaging/check_finding.h"
#include "packaging/package_components.h"
#include "packaging/package_diff.h"
#include "zip/package_reader.h"

namespace cli {

// Why a file is not ticked: {"kind", "text"}, or null for kNone; the --untick option's own.
Json JsonReason(const catalogue::TickReason& reason);
Json JsonUntickOption();

// A row as a member of list's "files".
Json JsonFile(const ListedFolder::Row& row);

// A line of .ferroboxignore that could not be used, as a member of "ignore_problems".
Json JsonIgnoreProblem(const catalogue::IgnoreFile::Problem& problem);

// The run's "left_out": {"name", "reason"} for each name output was told of.
Json JsonLeftOut(const Output& output);

// {"error": text}: the document of a command that failed.
std::string JsonError(std::string_view text);

// The documents; files, leftOut and ignoreProblems are arrays.
std::string JsonListDocument(std::u16string_view folder, Json files, Json leftOut,
                             Json ignoreProblems);
struct JsonPacked {
  std::u16string package;
  std::uint64_t size = 0;
  std::size_t entries = 0;
  Json packed = Json::array(), notPacked = Json::array(), leftOut = Json::array(),
       ignoreProblems = Json::array();
};
std::string JsonPackDocument(const JsonPacked& packed);
// check's document; growth is the package file's growth since --against OLD, when given.
// check's "components": one object per image or type library (entry, kind, machine,
// imports_missing, type_libraries).
Json JsonComponents(const std::vector<packaging::PackageComponent>& components);
// Notes are apart from the findings, and do not make ok false.
std::string JsonCheckDocument(std::u16string_view package, const zip::PackageReading& reading,
                              const std::vector<packaging::CheckFinding>& findings,
                              const std::vector<packaging::PackageComponent>& components = {},
                              const Json& growth = nullptr);
// {"before", "after", "growth_percent"} of one total; growth_percent null when before is 0.
Json JsonGrowth(std::uint64_t before, std::uint64_t after);
std::string JsonDiffDocument(std::u16string_view oldPackage, std::u16string_view newPackage,
                             const packaging::PackageDiff& diff);

}  // namespace cli

#endif  // FERROBOX_CLI_JSON_DOCUMENTS_H_
