/*
 * Writes the same findings in two notations, a SARIF log built as a JSON tree from the inside out
 * and GitHub workflow commands appended line by line. Both take their arguments as they are and
 * keep no state; what they share is the level names, and each has its own escaping. SARIF points a
 * finding at its entry where it has one, whereas the GitHub lines name the package file only.
 */
#include "cli/check_report.h"

#include <cstdio>

#include "cli/json_text.h"
#include "cli/output.h"

namespace cli {

namespace {

// The package's absolute path as a file: URI, Windows' drive paths as file:///C:/...
std::string FileUri(std::u16string_view package) {
  std::string path = Narrow(package);
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  if (path.rfind("//", 0) == 0) return "file:" + UriPath(path);  // a UNC path: file://host/...
  if (!path.starts_with('/')) path.insert(0, "/");
  std::string uri = "file://" + UriPath(path);
  // Keep a drive's colon: "/C%3A/" is a different path to most readers.
  if (uri.size() >= 12 && uri.compare(9, 3, "%3A") == 0) uri.replace(9, 3, ":");
  return uri;
}

// Workflow commands read %, CR and LF as escapes in the message, and also ':' and ',' in a
// property's value.
std::string GithubEscaped(std::string_view text, bool property) {
  std::string escaped;
  for (const char c : text) {
    switch (c) {
      case '%':
        // The percent sign must be escaped too, or a literal %0A in a finding would be read as a
        // line break; it becomes %250A. The text is gone through once, so escapes added here are
        // not escaped again.
        escaped += "%25";
        break;
      case '\r':
        escaped += "%0D";
        break;
      case '\n':
        escaped += "%0A";
        break;
      case ':':
        escaped += property ? "%3A" : ":";
        break;
      case ',':
        escaped += property ? "%2C" : ",";
        break;
      default:
        escaped += c;
    }
  }
  return escaped;
}

// SARIF's level names; GitHub's commands share the first two.
const char* LevelName(packaging::CheckFinding::Level level) {
  switch (level) {
    case packaging::CheckFinding::Level::kWarning:
      return "warning";
    case packaging::CheckFinding::Level::kNote:
      return "note";
    // kError leaves the switch for the return below, which also covers a value outside the enum:
    // what is unknown counts as an error.
    case packaging::CheckFinding::Level::kError:
      break;
  }
  return "error";
}

}  // namespace

std::string UriPath(std::string_view bytes) {
  std::string uri;
  for (const char c : bytes) {
    // Where char is signed, a byte such as C3 would be negative and print as FFFFFFC3. Unsigned,
    // the UTF-8 bytes C3 A9 become %C3%A9.
    const auto u = static_cast<unsigned char>(c);
    if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '-' ||
        u == '.' || u == '_' || u == '~' || u == '/') {
      uri += c;
    } else {
      // Room for the percent sign, two digits and the terminating null.
      char escape[4];
      std::snprintf(escape, sizeof escape, "%%%02X", u);
      uri += escape;
    }
  }
  return uri;
}

std::string SarifLog(std::u16string_view package,
                     const std::vector<packaging::CheckFinding>& findings, const CheckNote& note,
                     std::string_view version) {
  const std::vector<packaging::CheckRule>& known = packaging::CheckRules();
  Json rules = Json::array();
  // The rules are written in the order of the known list, because ruleIndex below is a position in
  // that list.
  for (const packaging::CheckRule& rule : known) {
    Json member;
    member["id"] = rule.id;
    member["shortDescription"] = {{"text", rule.description}};
    rules.push_back(std::move(member));
  }
  Json results = Json::array();
  for (const packaging::CheckFinding& finding : findings) {
    Json result;
    result["ruleId"] = JsonText(finding.rule);
    // A finding whose rule is not in the list keeps its ruleId and gets no ruleIndex.
    for (std::size_t i = 0; i < known.size(); ++i) {
      if (finding.rule == known[i].id) result["ruleIndex"] = i;
    }
    result["level"] = LevelName(finding.level);
    result["message"] = {{"text", JsonText(finding.text)}};
    Json location;
    if (finding.entry.empty()) {
      location["uri"] = FileUri(package);
      // Index 0 is the package, the only member of the run's artifacts array below.
      location["index"] = 0;
    } else {
      // Relative to the package: the entry inside it, which the run names as PACKAGE.
      location["uri"] = UriPath(finding.entry);
      location["uriBaseId"] = "PACKAGE";
    }
    result["locations"] = Json::array({{{"physicalLocation", {{"artifactLocation", location}}}}});
    results.push_back(std::move(result));
  }
  Json driver;
  driver["name"] = "ferrobox-cli";
  driver["version"] = std::string(version);
  driver["rules"] = std::move(rules);
  Json run;
  run["tool"] = {{"driver", std::move(driver)}};
  // The package is the base the entries' URIs resolve against; a base URI ends in '/'.
  run["originalUriBaseIds"] = {{"PACKAGE", {{"uri", FileUri(package) + "/"}}}};
  run["artifacts"] = Json::array({{{"location", {{"uri", FileUri(package)}}}}});
  run["results"] = std::move(results);
  if (note.growth) run["properties"] = {{"growth", JsonText(*note.growth)}};
  Json log;
  log["$schema"] = "https://json.schemastore.org/sarif-2.1.0.json";
  log["version"] = "2.1.0";
  log["runs"] = Json::array({std::move(run)});
  return JsonDocument(log);
}

std::string GithubAnnotations(std::u16string_view package,
                              const std::vector<packaging::CheckFinding>& findings,
                              const CheckNote& note) {
  // Escaped as a property, so a drive's colon becomes %3A; a bare comma in the path would end the
  // property.
  const std::string file = GithubEscaped(Printable(package), true);
  std::string lines;
  for (const packaging::CheckFinding& finding : findings) {
    // GitHub's command is called notice where SARIF's level is note.
    lines += std::string("::") + (finding.level == packaging::CheckFinding::Level::kNote
                                      ? "notice"
                                      : LevelName(finding.level));
    // Escaping comes after Printable, so its escapes reach the reader unchanged, and a line break
    // in a finding cannot split its command in two.
    lines += " file=" + file + ",title=" + GithubEscaped(finding.rule, true) +
             "::" + GithubEscaped(Printable(finding.text), false) + "\n";
  }
  if (note.growth) {
    lines += "::notice file=" + file + "::" + GithubEscaped(Printable(*note.growth), false) + "\n";
  }
  return lines;
}

}  // namespace cli
