#include "cli/json_documents.h"

#include "catalogue/windows_names.h"
#include "cli/console_texts.h"

namespace cli {

Json JsonReason(const catalogue::TickReason& reason) {
  if (reason.kind == catalogue::TickReason::Kind::kNone) return nullptr;
  return {{"kind", JsonText(ReasonKeyword(reason))},
          {"text", JsonText(ReasonTextForConsole(reason))}};
}

Json JsonUntickOption() { return {{"kind", "untick-option"}, {"text", "--untick"}}; }

Json JsonFile(const ListedFolder::Row& row) {
  const CPluginFileList::RowFacts& facts = *row.facts;
  const auto& issue = facts.windowsName;
  Json file;
  file["name"] = JsonText(row.name);
  file["size"] = facts.bytes;
  file["modified"] = JsonTime(facts.modified);
  file["ticked"] = row.ticked;
  file["reason"] = JsonReason(facts.reason);
  file["windows_problem"] =
      issue ? JsonText(std::string_view(catalogue::WindowsNameIssueConsoleText(*issue))) : Json();
  return file;
}

Json JsonIgnoreProblem(const catalogue::IgnoreFile::Problem& problem) {
  Json member;
  member["line"] = problem.line;
  member["text"] = JsonText(problem.text);
  member["reason"] = JsonText(problem.reason);
  return member;
}

Json JsonLeftOut(const Output& output) {
  Json members = Json::array();
  for (const Output::LeftOutName& item : output.LeftOut()) {
    Json member;
    member["name"] = JsonText(item.name);
    member["reason"] = JsonText(item.reason);
    members.push_back(std::move(member));
  }
  return members;
}

std::string JsonError(std::string_view text) {
  Json document;
  document["error"] = JsonText(text);
  return JsonDocument(document);
}

std::string JsonListDocument(std::u16string_view folder, Json files, Json leftOut,
                             Json ignoreProblems) {
  Json document;
  document["folder"] = JsonText(folder);
  document["files"] = std::move(files);
  document["left_out"] = std::move(leftOut);
  document["ignore_problems"] = std::move(ignoreProblems);
  return JsonDocument(document, {"files"});
}

std::string JsonPackDocument(const JsonPacked& p) {
  Json document;
  document["package"] = JsonText(p.package);
  document["size"] = p.size;
  document["entries"] = p.entries;
  document["packed"] = p.packed;
  document["not_packed"] = p.notPacked;
  document["left_out"] = p.leftOut;
  document["ignore_problems"] = p.ignoreProblems;
  return JsonDocument(document, {"packed", "not_packed"});
}

std::string JsonCheckDocument(std::u16string_view package, const zip::PackageReading& reading,
                              const std::vector<std::string>& findings) {
  Json entries = Json::array();
  for (const zip::PackageEntry& entry : reading.entries) {
    Json member;
    member["name"] = JsonText(entry.name);
    member["size"] = entry.size;
    member["crc32"] = entry.crc;
    member["sound"] = entry.sound;
    entries.push_back(std::move(member));
  }
  Json listed = Json::array();
  for (const std::string& finding : findings) listed.push_back(JsonText(finding));
  Json document;
  document["package"] = JsonText(package);
  document["ok"] = findings.empty();
  document["entries"] = std::move(entries);
  document["findings"] = std::move(listed);
  return JsonDocument(document, {"entries", "findings"});
}

}  // namespace cli
