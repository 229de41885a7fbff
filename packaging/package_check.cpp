/*
 * Turns a package that has already been read into a list of findings. It judges the descriptor
 * entry first, then walks the entries once in archive order, and last runs the Windows naming
 * rules over all names that passed the path checks. The order inside the walk matters: later
 * checks rely on earlier ones having stopped names with a backslash, an empty component or a
 * foreign top folder. The functions above CheckPackage each return the reason as a phrase, empty
 * when there is none, which is put after the quoted entry name.
 */
#include "packaging/package_check.h"

#include <cstdio>
#include <map>
#include <set>

#include "catalogue/exclusion_rules.h"
#include "catalogue/name_order.h"
#include "catalogue/secret_file.h"
#include "catalogue/windows_names.h"
#include "descriptor/plugin_descriptor.h"
#include "platform/find_file.h"
#include "platform/text.h"
#include "resources/resource.h"

namespace packaging {

namespace {

// The macro behind it is also joined to string literals in the messages below, which a string_view
// could not be.
constexpr std::string_view kDescriptorEntry = DESCRIPTOR_ENTRY_NAME;

// Why the name would leave the top folder or cannot name a file; empty when it can.
std::string PathProblem(std::string_view name) {
  // Comes first so that '/' is the only separator the checks below have to consider.
  if (name.find('\\') != std::string_view::npos) return "holds a backslash";
  if (name.starts_with('/')) return "is absolute";
  // Setting bit 0x20 folds ASCII capitals to small letters ('C' 0x43 becomes 'c' 0x63), so one
  // range test covers both cases. "C:x" is caught as well as "C:/x".
  if (name.size() >= 2 && name[1] == ':' && ((name[0] | 0x20) >= 'a' && (name[0] | 0x20) <= 'z')) {
    return "starts with a drive letter, which Windows reads as absolute";
  }
  std::size_t start = 0;
  for (;;) {
    // Without a further slash this is npos, and npos - start is still larger than what is left, so
    // substr takes the whole rest. For "a/" the second round starts at the end and finds an empty
    // part, so a name ending in a slash is reported too.
    const std::size_t slash = name.find('/', start);
    const std::string_view part = name.substr(start, slash - start);
    if (part.empty()) return "has an empty component";
    if (part == "." || part == "..") return "has a \"" + std::string(part) + "\" component";
    if (slash == std::string_view::npos) return {};
    start = slash + 1;
  }
}

// Why unpackers may take the name's bytes for different names; empty when they all read one.
std::string EncodingProblem(const zip::PackageEntry& entry) {
  // Valid UTF-8 is accepted even without the flag; only names that fail this test reach the
  // questions about flag and host system.
  if (platform::IsValidUtf8(entry.name)) return {};
  if (entry.utf8Name) return "is flagged as UTF-8 but is not UTF-8";
  // Windows archivers store names in the system's code page, unflagged, and declare MS-DOS, as
  // pack does there. From any other system such bytes name no code page an unpacker can know.
  if (entry.hostSystem == 0) return {};
  return "is not UTF-8 and has no UTF-8 flag, so each unpacker reads it in a code page of its own";
}

// A stored name as FindWindowsNameIssues takes it: backslashes between the components.
std::u16string HostForm(std::string_view name) {
  // Names must have passed PathProblem first: with a backslash in the name, "a\b" and "a/b" would
  // become the same text.
  std::u16string wide = platform::Utf8ToUtf16(name);
  for (char16_t& c : wide) {
    if (c == u'/') c = u'\\';
  }
  return wide;
}

// Why the name of an Info-ZIP Unicode Path field, which unzip, 7-Zip and bsdtar unpack under,
// cannot stand in the package; empty when it can.
std::string UnicodePathProblem(std::string_view path) {
  // The order matters: HostForm converts from UTF-8 and turns slashes into backslashes, so the
  // encoding and the separators have to be settled before the Windows rules are asked.
  if (!platform::IsValidUtf8(path)) return "is not UTF-8";
  if (std::string problem = PathProblem(path); !problem.empty()) return problem;
  catalogue::WindowsNameProblem problem;
  if (catalogue::HasWindowsNameProblem(HostForm(path), &problem)) {
    // The issue is put together only to get its wording, so both of its names stay empty.
    return "cannot be unpacked on Windows: " +
           catalogue::WindowsNameIssueConsoleText({{}, problem, {}});
  }
  return {};
}

// Works unit by unit, so the length never changes. The result serves only as a key for comparison
// and is not shown to the user.
std::u16string UpperCased(std::u16string text) {
  for (char16_t& c : text) c = catalogue::UpperCaseCodeUnit(c);
  return text;
}

// Recognises a ZIP whose first entry is the descriptor. A local file header has 30 fixed bytes,
// starting with PK 03 04, with the name length at 26 and 27, low byte first, and the name right
// after. A 17-byte name thus needs 47 bytes of content, 17 at offset 26 and 0 at 27. The size test
// comes first, so the indexing stays inside start.
bool IsEarlierPackageContent(std::string_view start) {
  return start.size() >= 30 + kDescriptorEntry.size() && start.starts_with("PK\x03\x04") &&
         static_cast<unsigned char>(start[26]) == kDescriptorEntry.size() && start[27] == 0 &&
         start.substr(30, kDescriptorEntry.size()) == kDescriptorEntry;
}

}  // namespace

std::vector<CheckFinding> CheckPackage(const zip::PackageReading& reading,
                                       const catalogue::IgnoreFile& ignore) {
  std::vector<CheckFinding> findings;
  const auto& entries = reading.entries;
  // Nothing more to say about an archive that could not be read at all.
  if (entries.empty() && !reading.findings.empty()) return findings;
  // An archive read without findings but with no entries also ends here: it gets this one finding,
  // and the loop below does nothing.
  if (entries.empty() || entries.front().name != kDescriptorEntry) {
    findings.push_back(
        {"descriptor/not-first", "the first entry is not " DESCRIPTOR_ENTRY_NAME, ""});
  } else if (entries.front().sound) {
    const zip::PackageEntry& descriptor = entries.front();
    // The local variable named descriptor does not hide the namespace, since name lookup before ::
    // ignores variables.
    const descriptor::ReducedFormCheck form = descriptor::CheckReducedForm(descriptor.start);
    // One finding at most comes from this chain. Size goes first, so an oversized descriptor is
    // reported as that and not as invalid.
    if (descriptor.size > zip::kPackageDescriptorBytes) {
      findings.push_back({"descriptor/too-large",
                          DESCRIPTOR_ENTRY_NAME " is larger than a descriptor can be",
                          descriptor.name});
    } else if (!form.valid) {
      findings.push_back({"descriptor/invalid",
                          DESCRIPTOR_ENTRY_NAME " is not a valid descriptor: " +
                              platform::Utf16ToUtf8(form.message),
                          descriptor.name});
    } else if (!form.reduced) {
      findings.push_back({"descriptor/not-reduced",
                          DESCRIPTOR_ENTRY_NAME " is not in its reduced form", descriptor.name});
    }
  }

  std::set<std::string> names;
  // Maps the upper-cased name to the first stored name that gave it, so every further twin is
  // reported against that first one.
  std::map<std::u16string, std::string> folded;
  std::string top;
  catalogue::FileNameList windowsNames;               // whole names, for FindWindowsNameIssues
  std::map<std::u16string, std::string> storedNames;  // each of them as stored
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const zip::PackageEntry& entry = entries[i];
    const std::string name = zip::QuotedEntryName(entry.name);
    // Compares the stored bytes. Each later copy gives a finding of its own and stops here, so
    // that faults in the name are not listed again.
    if (!names.insert(entry.name).second) {
      findings.push_back({"entry/stored-twice", name + ": stored twice", entry.name});
      continue;
    }
    const std::u16string wide = platform::Utf8ToUtf16(entry.name);
    const auto [same, inserted] = folded.emplace(UpperCased(wide), entry.name);
    if (!inserted) {
      findings.push_back({"entry/case-twin",
                          name + ": the same name as " + zip::QuotedEntryName(same->second) +
                              " where letter case does not count",
                          entry.name});
    }
    if (const std::string problem = EncodingProblem(entry); !problem.empty()) {
      findings.push_back({"entry-name/encoding", name + ": its name " + problem, entry.name});
    }
    if (entry.unicodePath && *entry.unicodePath != entry.name) {
      if (const std::string problem = UnicodePathProblem(*entry.unicodePath); !problem.empty()) {
        findings.push_back({"entry-name/unicode-path",
                            name + ": its Unicode path " +
                                zip::QuotedEntryName(*entry.unicodePath) + " " + problem,
                            entry.name});
      }
    }
    // The descriptor sits outside the top folder by design, so the folder rules are skipped for it
    // in first place only. A descriptor that turns up later goes on like any other entry.
    if (i == 0 && entry.name == kDescriptorEntry) continue;
    if (const std::string problem = PathProblem(entry.name); !problem.empty()) {
      findings.push_back({"entry-name/path", name + ": " + problem, entry.name});
      continue;
    }
    // After PathProblem, a slash has something on both sides, so the top folder's name taken from
    // it cannot be empty.
    const std::size_t slash = entry.name.find('/');
    if (slash == std::string::npos) {
      findings.push_back(
          {"entry/outside-top-folder", name + ": not under the package's top folder", entry.name});
      continue;
    }
    // The first entry to get this far fixes the top folder, however many lie elsewhere: for a/x,
    // b/y, b/z the last two are reported. The comparison is by bytes, so Plug/x and plug/y count
    // as two folders.
    if (top.empty()) top = entry.name.substr(0, slash);
    if (entry.name.compare(0, slash, top) != 0 || slash != top.size()) {
      findings.push_back({"entry/outside-top-folder",
                          name + ": not under the top folder \"" + top + "\"", entry.name});
      continue;
    }
    windowsNames.push_back(HostForm(entry.name));
    // FindWindowsNameIssues answers with the converted names; this map leads back to the stored
    // bytes, which findings carry as their entry.
    storedNames.emplace(windowsNames.back(), entry.name);
    const std::u16string relative = HostForm(entry.name.substr(slash + 1));
    // What the walk leaves out, and so pack never writes.
    if (relative.size() >= static_cast<std::size_t>(platform::kMaxPath)) {
      findings.push_back({"entry-name/too-long",
                          name + ": longer than 259 characters below the top folder", entry.name});
    }
    // The first test covers the component right below the top folder and the second all deeper
    // ones. The top folder's own name is not in relative, so it is not judged here.
    if (relative.starts_with(u'.') || relative.find(u"\\.") != std::u16string::npos) {
      findings.push_back({"entry-name/hidden",
                          name + ": has a component that starts with a full stop", entry.name});
    }
    if (IsEarlierPackageContent(entry.start)) {
      findings.push_back({"entry/earlier-package",
                          name + ": an earlier package packed inside this one", entry.name});
    }
    const std::u16string_view pattern = catalogue::FirstExclusionPattern(relative);
    // A kTick verdict from the ignore file overrides the pattern, so a file the user has chosen to
    // pack gives no warning.
    if (!pattern.empty() &&
        ignore.Decide(relative).verdict != catalogue::IgnoreFile::Verdict::kTick) {
      findings.push_back(
          {"entry/build-artefact",
           name + ": a build artefact (its name holds \"" + platform::Utf16ToUtf8(pattern) + "\")",
           entry.name, CheckFinding::Level::kWarning});
    }
    // The name is judged first; content is consulted only when the name alone decides nothing and
    // SecretNeedsContent asks for it.
    catalogue::SecretKind secret = catalogue::SecretKindByName(relative);
    if (secret == catalogue::SecretKind::kNone && catalogue::SecretNeedsContent(relative)) {
      secret = catalogue::SecretKindByContent(relative, entry.start);
    }
    if (secret != catalogue::SecretKind::kNone) {
      findings.push_back({"entry/secret", name + ": looks like a secret", entry.name,
                          CheckFinding::Level::kWarning});
    }
  }
  // The rules pack refuses names by, over the whole names: the top folder is unpacked too.
  for (const catalogue::WindowsNameIssue& issue : catalogue::FindWindowsNameIssues(windowsNames)) {
    const std::string name = zip::QuotedEntryName(storedNames[issue.name]);
    // A case clash covers two situations. P/a and P/A are equal once upper-cased and were reported
    // as twins in the loop, so they are passed over here. P/a and P/A/b stay different when
    // upper-cased, yet need a file and a folder of one name, and are reported.
    if (issue.problem != catalogue::WindowsNameProblem::kCaseClash) {
      findings.push_back({"entry-name/windows",
                          name + ": cannot be unpacked on Windows: " +
                              catalogue::WindowsNameIssueConsoleText(issue),
                          storedNames[issue.name]});
    } else if (UpperCased(issue.name) != UpperCased(issue.other)) {
      // Names equal but for case are named above; this is a file where another needs a folder.
      findings.push_back({"entry-name/file-and-folder",
                          name + ": needs a file and a folder of one name with " +
                              zip::QuotedEntryName(storedNames[issue.other]) +
                              " (letter case does not count)",
                          storedNames[issue.name]});
    }
  }
  // Findings come in a fixed order: the descriptor's, then each entry's in archive order, then
  // those of the Windows rules.
  return findings;
}

}  // namespace packaging
