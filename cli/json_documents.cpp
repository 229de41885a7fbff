#include "cli/json_documents.h"

#include "catalogue/windows_names.h"
#include "cli/console_texts.h"
#include "cli/json_text.h"

namespace cli {

std::string JsonReason(const catalogue::TickReason& reason) {
  if (reason.kind == catalogue::TickReason::Kind::kNone) return "null";
  return "{\"kind\":" + JsonString(ReasonKeyword(reason)) +
         ",\"text\":" + JsonString(ReasonTextForConsole(reason)) + "}";
}

std::string JsonUntickOption() { return "{\"kind\":\"untick-option\",\"text\":\"--untick\"}"; }

std::string JsonFile(const ListedFolder::Row& row) {
  const CPluginFileList::RowFacts& facts = *row.facts;
  const auto& issue = facts.windowsName;
  return "{\"name\":" + JsonString(row.name) + ",\"size\":" + std::to_string(facts.bytes) +
         ",\"modified\":\"" + JsonTime(facts.modified) +
         "\",\"ticked\":" + (row.ticked ? "true" : "false") +
         ",\"reason\":" + JsonReason(facts.reason) + ",\"windows_problem\":" +
         (issue ? JsonString(std::string_view(catalogue::WindowsNameIssueConsoleText(*issue)))
                : std::string("null")) +
         "}";
}

std::string JsonIgnoreProblem(const catalogue::IgnoreFile::Problem& problem) {
  return "{\"line\":" + std::to_string(problem.line) + ",\"text\":" + JsonString(problem.text) +
         ",\"reason\":" + JsonString(problem.reason) + "}";
}

std::string JsonError(std::string_view text) { return "{\"error\":" + JsonString(text) + "}\n"; }

std::string JsonListDocument(std::u16string_view folder, std::string_view files,
                             std::string_view leftOut, std::string_view ignoreProblems) {
  return "{\"folder\":" + JsonString(folder) + ",\"files\":[" + std::string(files) +
         "],\n\"left_out\":[" + std::string(leftOut) + "],\"ignore_problems\":[" +
         std::string(ignoreProblems) + "]}\n";
}

std::string JsonPackDocument(const JsonPacked& p) {
  return "{\"package\":" + JsonString(p.package) + ",\"size\":" + std::to_string(p.size) +
         ",\"entries\":" + std::to_string(p.entries) + ",\"packed\":[" + p.packed +
         "],\n\"not_packed\":[" + p.notPacked + "],\n\"left_out\":[" + p.leftOut +
         "],\"ignore_problems\":[" + p.ignoreProblems + "]}\n";
}

std::string JsonCheckDocument(std::u16string_view package, const zip::PackageReading& reading,
                              const std::vector<std::string>& findings) {
  std::string entries, listed;
  for (const zip::PackageEntry& entry : reading.entries) {
    entries += std::string(entries.empty() ? "" : ",") + "\n{\"name\":" + JsonString(entry.name) +
               ",\"size\":" + std::to_string(entry.size) +
               ",\"crc32\":" + std::to_string(entry.crc) +
               ",\"sound\":" + (entry.sound ? "true" : "false") + "}";
  }
  for (const std::string& finding : findings) {
    listed += std::string(listed.empty() ? "" : ",") + "\n" + JsonString(finding);
  }
  return "{\"package\":" + JsonString(package) +
         ",\"ok\":" + (findings.empty() ? "true" : "false") + ",\"entries\":[" + entries +
         "],\n\"findings\":[" + listed + "]}\n";
}

}  // namespace cli
