/*
 * Builds ordered JSON objects from the commands' results and turns them into finished text. Small
 * builders make single values such as a file row, a reason or a growth, the document functions
 * gather these under fixed keys, and JsonDocument lays the whole out as one string. Keys appear in
 * the order they are assigned, so moving an assignment changes the output. Values made by JsonText
 * may carry escape markers that only JsonDocument resolves, so a member must not be dumped on its
 * own. Nothing is kept between calls.
 */
#include "cli/json_documents.h"

#include "catalogue/windows_names.h"
#include "cli/console_texts.h"

namespace cli {

// The kind is a keyword for scripts and the text is the sentence the console shows. The kNone test
// comes first, so a file without a reason gives a JSON null and not an object with empty members.
Json JsonReason(const catalogue::TickReason& reason) {
  if (reason.kind == catalogue::TickReason::Kind::kNone) return nullptr;
  return {{"kind", JsonText(ReasonKeyword(reason))},
          {"text", JsonText(ReasonTextForConsole(reason))}};
}

// Has the same two members as JsonReason, so a reader handles both alike, but no TickReason stands
// behind it.
Json JsonUntickOption() { return {{"kind", "untick-option"}, {"text", "--untick"}}; }

// Reads row.facts without a test, so the row must be a listed one, as ListedFolder::Rows makes
// them.
Json JsonFile(const ListedFolder::Row& row) {
  const CPluginFileList::RowFacts& facts = *row.facts;
  const auto& issue = facts.windowsName;
  Json file;
  file["name"] = JsonText(row.name);
  file["size"] = facts.bytes;
  // JsonTime works in whole seconds; the fraction of a second in the file time is dropped.
  file["modified"] = JsonTime(facts.modified);
  file["ticked"] = row.ticked;
  file["reason"] = JsonReason(facts.reason);
  // The key is present for every file: null says that no issue with the name was recorded. The
  // empty Json() is what makes the null.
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

// Takes the names output holds at the moment of the call, in their order. A name reported later is
// missing, so call this once the reporting is done, as List does. Without names it gives [] and
// not null.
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

// Goes through JsonDocument like the larger documents, so the text is escaped in the same way. For
// the text "no folder" the result is {"error":"no folder"} and a line break.
std::string JsonError(std::string_view text) {
  Json document;
  document["error"] = JsonText(text);
  return JsonDocument(document);
}

// Takes the three arrays by value and moves them into the document, so a caller that no longer
// needs them can move them in without a copy.
std::string JsonListDocument(std::u16string_view folder, Json files, Json leftOut,
                             Json ignoreProblems) {
  Json document;
  document["folder"] = JsonText(folder);
  document["files"] = std::move(files);
  document["left_out"] = std::move(leftOut);
  document["ignore_problems"] = std::move(ignoreProblems);
  // Each file gets a line of its own, and because "files" is a broken array, "left_out" starts a
  // new line after it. "ignore_problems" then follows on that same line.
  return JsonDocument(document, {"files"});
}

std::string JsonPackDocument(const JsonPacked& p) {
  Json document;
  document["package"] = JsonText(p.package);
  document["size"] = p.size;
  document["entries"] = p.entries;
  // p is const, so its arrays are copied here and the caller's JsonPacked stays as it was.
  document["packed"] = p.packed;
  document["not_packed"] = p.notPacked;
  document["left_out"] = p.leftOut;
  document["ignore_problems"] = p.ignoreProblems;
  return JsonDocument(document, {"packed", "not_packed"});
}

Json JsonComponents(const std::vector<packaging::PackageComponent>& components) {
  Json members = Json::array();
  for (const packaging::PackageComponent& component : components) {
    const tlbpeek::ComponentFacts& facts = component.facts;
    // tooLarge is tested before the kind: for such a component the facts are not consulted, so
    // machine is null and type_libraries stays empty.
    const bool image = !component.tooLarge && facts.kind == tlbpeek::ComponentKind::kPeImage;
    Json member;
    member["entry"] = JsonText(component.entry);
    member["kind"] = packaging::ComponentKindName(component);
    // Both branches are written as Json because a conditional expression needs one common type.
    member["machine"] = image ? Json(tlbpeek::MachineName(facts.image)) : Json();
    Json missing = Json::array();
    for (const std::string& name : component.missingImports) missing.push_back(JsonText(name));
    for (const std::string& name : component.runtimeImports) missing.push_back(JsonText(name));
    member["imports_missing"] = std::move(missing);
    Json libraries = Json::array();
    // Adds one type library to libraries, which it holds by reference; libraries may be moved away
    // only after the last call. A library that is not embedded has no resource id, hence the null,
    // and an empty class id becomes null too.
    const auto library = [&libraries](const tlbpeek::TypeLibraryFacts& read, bool embedded) {
      Json one;
      one["resource_id"] = embedded ? Json(read.resourceId) : Json();
      one["readable"] = read.readable;
      one["first_class_id"] = read.firstClassId.empty() ? Json() : Json(read.firstClassId);
      libraries.push_back(std::move(one));
    };
    // An image adds one element for each library embedded in it, possibly none. A type library
    // file adds exactly one, for itself. Other kinds leave the array empty.
    if (image) {
      for (const tlbpeek::TypeLibraryFacts& read : facts.image.typeLibraries) library(read, true);
    } else if (!component.tooLarge && facts.kind == tlbpeek::ComponentKind::kTypeLibrary) {
      library(facts.library, false);
    }
    member["type_libraries"] = std::move(libraries);
    members.push_back(std::move(member));
  }
  return members;
}

std::string JsonCheckDocument(std::u16string_view package, const zip::PackageReading& reading,
                              const std::vector<packaging::CheckFinding>& findings,
                              const std::vector<packaging::PackageComponent>& components,
                              const Json& growth) {
  // Entries are written in the order of the reading, the unsound ones included; "sound" tells them
  // apart.
  Json entries = Json::array();
  for (const zip::PackageEntry& entry : reading.entries) {
    Json member;
    member["name"] = JsonText(entry.name);
    member["size"] = entry.size;
    member["crc32"] = entry.crc;
    member["sound"] = entry.sound;
    entries.push_back(std::move(member));
  }
  // Each finding lands in exactly one of the two arrays, chosen by Fails. Two notes and no failing
  // finding give "findings" [], "notes" with two texts and "ok" true.
  Json listed = Json::array(), notes = Json::array();
  for (const packaging::CheckFinding& finding : findings) {
    (packaging::Fails(finding) ? listed : notes).push_back(JsonText(finding.text));
  }
  Json document;
  document["package"] = JsonText(package);
  // Must be read before listed is moved into the document below; afterwards its contents are gone.
  document["ok"] = listed.empty();
  document["entries"] = std::move(entries);
  document["findings"] = std::move(listed);
  document["notes"] = std::move(notes);
  document["components"] = JsonComponents(components);
  // A null growth leaves the key out altogether, unlike the other absent values here, which are
  // written as null.
  if (!growth.is_null()) document["growth"] = growth;
  return JsonDocument(document, {"entries", "findings", "components"});
}

Json JsonGrowth(std::uint64_t before, std::uint64_t after) {
  Json member;
  member["before"] = before;
  member["after"] = after;
  // GrowthPercent is called only with a before above 0. Growth from 0 to 500 therefore gives
  // before 0, after 500 and a null percentage.
  member["growth_percent"] = before == 0 ? Json() : Json(packaging::GrowthPercent(before, after));
  return member;
}

// Splits the differences into three arrays, each in the order of diff.entries, then adds the
// versions and totals. An added entry has only new sizes and a removed one only old sizes, so
// these are plain numbers; a changed entry has both, so its sizes are JsonGrowth objects.
std::string JsonDiffDocument(std::u16string_view oldPackage, std::u16string_view newPackage,
                             const packaging::PackageDiff& diff) {
  using Kind = packaging::EntryDifference::Kind;
  Json added = Json::array(), removed = Json::array(), changed = Json::array();
  for (const packaging::EntryDifference& entry : diff.entries) {
    Json member;
    member["name"] = JsonText(entry.name);
    if (entry.kind == Kind::kAdded) {
      member["size"] = entry.newSize;
      member["compressed_size"] = entry.newCompressed;
      added.push_back(std::move(member));
    } else if (entry.kind == Kind::kRemoved) {
      member["size"] = entry.oldSize;
      member["compressed_size"] = entry.oldCompressed;
      removed.push_back(std::move(member));
    } else {
      member["size"] = JsonGrowth(entry.oldSize, entry.newSize);
      member["compressed_size"] = JsonGrowth(entry.oldCompressed, entry.newCompressed);
      changed.push_back(std::move(member));
    }
  }
  // A version that is absent becomes null; one that is present but empty stays an empty string.
  const auto version = [](const std::optional<std::string>& text) {
    return text ? JsonText(*text) : Json();
  };
  Json versions;
  versions["before"] = version(diff.oldVersion);
  versions["after"] = version(diff.newVersion);
  Json totals;
  totals["entries"] = JsonGrowth(diff.oldTotals.entries, diff.newTotals.entries);
  totals["bytes"] = JsonGrowth(diff.oldTotals.bytes, diff.newTotals.bytes);
  totals["compressed_bytes"] =
      JsonGrowth(diff.oldTotals.compressedBytes, diff.newTotals.compressedBytes);
  totals["file_size"] = JsonGrowth(diff.oldTotals.fileSize, diff.newTotals.fileSize);
  Json document;
  document["old"] = JsonText(oldPackage);
  document["new"] = JsonText(newPackage);
  document["version"] = std::move(versions);
  document["added"] = std::move(added);
  document["removed"] = std::move(removed);
  document["changed"] = std::move(changed);
  document["totals"] = std::move(totals);
  return JsonDocument(document, {"added", "removed", "changed"});
}

}  // namespace cli
