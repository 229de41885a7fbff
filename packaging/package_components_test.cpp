/*
 * Checks import resolution, the findings and the kind names on components and readings built by
 * hand, so no image or type library bytes are parsed here. The builders fill just the facts that
 * the rules look at, and a made-up reading supplies the entry names and the descriptor. In the
 * table test each case goes through ResolveImports first, because ComponentFindings reports the
 * import lists which that call fills in. The findings are then compared by count, order, rule and
 * a part of their text.
 */
#include "packaging/package_components.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "resources/resource.h"

namespace packaging {
namespace {

using tlbpeek::ComponentKind;
using tlbpeek::PeMachine;

// Lower case on purpose: one case gives the descriptor the same id in upper case and expects no
// finding, so the comparison must disregard case.
constexpr char kClassId[] = "{0b6bd2e7-1d8f-4a3e-9b59-2a4c6f0e9d11}";

// A well-formed image holding the facts the rules read. A machine other than x86, x64 or ARM64
// falls through to 0xa641, the code of ARM64EC, so a further machine would need its own branch
// here. With dll false the component counts as a program, which a host starts and does not load.
PackageComponent Image(std::string entry, PeMachine machine, std::vector<std::string> imports = {},
                       bool dll = true) {
  PackageComponent component;
  component.entry = std::move(entry);
  component.facts.kind = ComponentKind::kPeImage;
  component.facts.image.machine = machine;
  component.facts.image.machineCode = machine == PeMachine::kX86     ? 0x14c
                                      : machine == PeMachine::kX64   ? 0x8664
                                      : machine == PeMachine::kArm64 ? 0xaa64
                                                                     : 0xa641;
  component.facts.image.isDll = dll;
  component.facts.image.imports = std::move(imports);
  return component;
}

// An x64 DLL marked as a COM server. Its one import is a DLL that Windows has, so it adds no
// import finding to the cases that count findings exactly. An empty libraries means nothing is
// embedded, and then only a type library in the same folder prevents com/no-type-library.
PackageComponent ComServer(std::string entry, std::vector<tlbpeek::TypeLibraryFacts> libraries) {
  PackageComponent component = Image(std::move(entry), PeMachine::kX64, {"OLEAUT32.dll"});
  component.facts.image.isComServer = true;
  component.facts.image.typeLibraries = std::move(libraries);
  return component;
}

// A standalone type library file. The leading 0 stands where an embedded library has its TYPELIB
// resource number, which a file of its own lacks.
PackageComponent Library(std::string entry, std::string firstClassId, bool readable = true) {
  PackageComponent component;
  component.entry = std::move(entry);
  component.facts.kind = ComponentKind::kTypeLibrary;
  component.facts.library = {0, readable, std::move(firstClassId)};
  return component;
}

// An entry known by name alone, which is enough for resolving imports. It is marked sound, so it
// stands for content that was read without damage.
zip::PackageEntry Entry(std::string name) {
  zip::PackageEntry entry;
  entry.name = std::move(name);
  entry.sound = true;
  return entry;
}

// A package of the descriptor (with id) and every component's entry, then others.
zip::PackageReading Reading(const std::vector<PackageComponent>& components, const char* id,
                            const std::vector<std::string>& others = {}) {
  zip::PackageReading reading;
  zip::PackageEntry descriptor;
  descriptor.name = DESCRIPTOR_ENTRY_NAME;
  // The id goes into the XML unescaped, so a case's id must not contain quotes, ampersands or
  // angle brackets.
  descriptor.start =
      std::string("<?xml version=\"1.0\" encoding=\"utf-8\"?><qbnplugin><property id=\"") + id +
      "\" version=\"1\" type=\"t\" name=\"n\"/></qbnplugin>";
  descriptor.sound = true;
  reading.entries.push_back(descriptor);
  // Components get entries too, since imports are looked up among the reading's names: one
  // component can satisfy another's import.
  for (const PackageComponent& component : components) {
    reading.entries.push_back(Entry(component.entry));
  }
  for (const std::string& name : others) reading.entries.push_back(Entry(name));
  return reading;
}

// One finding a case expects, matched by position in the result.
struct Expected {
  std::string rule;
  std::string text;  // a part of the finding's text
};

// One row of the table. The defaults are quiet: "my.plugin" is not in class-id form and kAny asks
// nothing about loading, so a row that names just its components expects no findings at all.
struct Case {
  const char* what;
  std::vector<PackageComponent> components;
  std::vector<std::string> others = {};  // entries that are no components
  const char* id = "my.plugin";
  WindowsHost host = WindowsHost::kAny;
  std::vector<Expected> findings = {};
};

TEST(PackageComponentsTest, FindingsOfComponents) {
  const tlbpeek::TypeLibraryFacts embedded{1, true, kClassId};
  // Rows are filled by position, so one that sets findings must spell out others, id and host
  // before it. In the row with two machines, one x86 and two x64 DLLs give a single finding, which
  // names the first DLL of each machine and counts the rest: "p/b.dll" and 1 more. In the import
  // rows p/bin/a.dll finds Helper.DLL as p/bin/helper.dll and Shared.dll as p/shared.dll, but
  // p/lib/helper.dll is in neither its own folder nor its top folder, so that import is missing.
  const Case kCases[] = {
      {"a DLL of one machine needing only Windows",
       {Image("p/a.dll", PeMachine::kX64, {"KERNEL32.dll", "api-ms-win-crt-heap-l1-1-0.dll"})}},
      {"two machines",
       {Image("p/a.dll", PeMachine::kX86), Image("p/b.dll", PeMachine::kX64),
        Image("p/c.dll", PeMachine::kX64)},
       {},
       "my.plugin",
       WindowsHost::kAny,
       {{"pe/mixed-machines", "x86 (\"p/a.dll\"), x64 (\"p/b.dll\" and 1 more)"}}},
      {"an x86 host and an x64 DLL; a program is started, not loaded",
       {Image("p/a.dll", PeMachine::kX64), Image("p/tool.exe", PeMachine::kX64, {}, false)},
       {},
       "my.plugin",
       WindowsHost::kX86,
       {{"pe/host-cannot-load", "\"p/a.dll\": an x86 host cannot load this x64 DLL"}}},
      {"an x64 host loads ARM64EC",
       {Image("p/a.dll", PeMachine::kArm64EC)},
       {},
       "my.plugin",
       WindowsHost::kX64},
      {"an arm64 host and an x64 DLL",
       {Image("p/a.dll", PeMachine::kX64)},
       {},
       "my.plugin",
       WindowsHost::kArm64,
       {{"pe/host-cannot-load", "an arm64 host cannot load this x64 DLL"}}},
      {"imports beside the importer or at the top folder, in any case",
       {Image("p/bin/a.dll", PeMachine::kX64, {"Helper.DLL", "Shared.dll"})},
       {"p/bin/helper.dll", "p/shared.dll"}},
      {"an import elsewhere in the package is not found",
       {Image("p/bin/a.dll", PeMachine::kX64, {"helper.dll", "KERNEL32.dll", "other.dll"})},
       {"p/lib/helper.dll"},
       "my.plugin",
       WindowsHost::kAny,
       {{"pe/missing-import",
         "\"p/bin/a.dll\": imports what neither the package nor Windows has: helper.dll, "
         "other.dll"}}},
      {"the Visual C++ runtime by name",
       {Image("p/a.dll", PeMachine::kX64, {"VCRUNTIME140.dll", "MSVCP140.dll", "KERNEL32.dll"})},
       {},
       "my.plugin",
       WindowsHost::kAny,
       {{"pe/missing-import",
         "\"p/a.dll\": needs the Visual C++ Redistributable: VCRUNTIME140.dll, MSVCP140.dll"}}},
      {"the Visual C++ runtime shipped beside the DLL is in the package",
       {Image("p/a.dll", PeMachine::kX64, {"VCRUNTIME140.dll", "MSVCP140.dll"})},
       {"p/vcruntime140.dll"},
       "my.plugin",
       WindowsHost::kAny,
       {{"pe/missing-import", "Redistributable: MSVCP140.dll"}}},
      {"a COM server without a type library",
       {ComServer("p/server.dll", {})},
       {},
       "my.plugin",
       WindowsHost::kAny,
       {{"com/no-type-library", "\"p/server.dll\": a COM server with no type library"}}},
      {"a COM server with a type library in its folder",
       {ComServer("p/bin/server.dll", {}), Library("p/bin/server.tlb", kClassId)}},
      {"a COM server with a type library in another folder",
       {ComServer("p/bin/server.dll", {}), Library("p/server.tlb", kClassId)},
       {},
       "my.plugin",
       WindowsHost::kAny,
       {{"com/no-type-library", "p/bin/server.dll"}}},
      {"the descriptor's id is an embedded library's first class, in other case",
       {ComServer("p/server.dll", {embedded})},
       {},
       "{0B6BD2E7-1D8F-4A3E-9B59-2A4C6F0E9D11}"},
      {"the descriptor's id is a standalone library's first class",
       {Library("p/server.tlb", kClassId)},
       {},
       kClassId},
      {"the descriptor's id is no class in the package: a note",
       {ComServer("p/server.dll", {embedded})},
       {},
       "{11111111-2222-3333-4444-555555555555}",
       WindowsHost::kAny,
       {{"com/id-not-in-package",
         DESCRIPTOR_ENTRY_NAME "'s id {11111111-2222-3333-4444-555555555555} is the class id of "
                               "no component class in the package"}}},
      {"a class id as id, and no components at all",
       {},
       {"p/readme.txt"},
       kClassId,
       WindowsHost::kAny,
       {{"com/id-not-in-package", kClassId}}},
      {"an id not in class-id form is no class id",
       {},
       {},
       "{0b6bd2e7-1d8f-4a3e-9b59-2a4c6f0e9d1}"},
      {"damage",
       {[] {
          // Just the name and the kind are set: a malformed image has no facts that a rule could
          // use.
          PackageComponent malformed;
          malformed.entry = "p/bad.dll";
          malformed.facts.kind = ComponentKind::kMalformedPe;
          return malformed;
        }(),
        ComServer("p/server.dll", {{2, false, ""}}), Library("p/corrupt.tlb", "", false),
        [] {
          // The facts keep their defaults, as they do for an entry too large to be read; the flag
          // alone has to produce the finding.
          PackageComponent large;
          large.entry = "p/huge.dll";
          large.tooLarge = true;
          return large;
        }()},
       {},
       "my.plugin",
       WindowsHost::kAny,
       {{"pe/malformed", "\"p/bad.dll\": starts as a Windows image but is not one"},
        {"tlb/unreadable", "\"p/server.dll\": its TYPELIB resource 2 cannot be read"},
        {"tlb/unreadable", "\"p/corrupt.tlb\": a type library that cannot be read"},
        {"pe/too-large", "\"p/huge.dll\": too large"}}},
  };
  const std::vector<CheckRule>& rules = CheckRules();
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    // A copy, because the table is const and ResolveImports writes the import lists into the
    // components.
    std::vector<PackageComponent> components = c.components;
    const zip::PackageReading reading = Reading(components, c.id, c.others);
    ResolveImports(reading, &components);
    const std::vector<CheckFinding> findings = ComponentFindings(components, reading, c.host);
    // Must be an ASSERT: the loop below indexes both lists with one counter, and a longer result
    // would read past the end of the expected ones. A failure here also ends the test, so the rows
    // after it do not run.
    ASSERT_EQ(findings.size(), c.findings.size());
    // Position matters. The row on damage expects its four findings in the order of its
    // components: bad.dll, server.dll, corrupt.tlb, huge.dll.
    for (std::size_t i = 0; i < findings.size(); ++i) {
      EXPECT_EQ(findings[i].rule, c.findings[i].rule);
      EXPECT_NE(findings[i].text.find(c.findings[i].text), std::string::npos) << findings[i].text;
      // Every rule id a finding carries must also be listed by CheckRules, so a new rule has to be
      // added there as well.
      EXPECT_TRUE(std::ranges::any_of(rules, [&](const CheckRule& r) {
        return findings[i].rule == r.id;
      })) << findings[i].rule;
    }
  }
}

// Two components chosen to break several rules at once: their machines differ, the x64 host cannot
// load the x86 DLL, that DLL needs the Visual C++ runtime, the COM server has no type library, and
// the descriptor's class id belongs to no class in the package.
TEST(PackageComponentsTest, OnlyTheClassIdNoteLetsCheckPass) {
  std::vector<PackageComponent> components = {
      ComServer("p/server.dll", {}), Image("p/x86.dll", PeMachine::kX86, {"VCRUNTIME140.dll"})};
  const zip::PackageReading reading = Reading(components, kClassId);
  ResolveImports(reading, &components);
  for (const CheckFinding& finding : ComponentFindings(components, reading, WindowsHost::kX64)) {
    // The class-id finding is a note and must not make check fail; each other finding must.
    EXPECT_EQ(Fails(finding), finding.rule != "com/id-not-in-package") << finding.rule;
    // Mixed machines are a property of the whole package, so that finding names no entry. The
    // others name one, the class-id note included.
    EXPECT_EQ(finding.entry.empty(), finding.rule == "pe/mixed-machines") << finding.rule;
  }
}

TEST(PackageComponentsTest, KindNames) {
  PackageComponent program = Image("p/a.exe", PeMachine::kX64, {}, false);
  EXPECT_STREQ(ComponentKindName(program), "program");
  EXPECT_STREQ(ComponentKindName(Image("p/a.dll", PeMachine::kX64)), "dll");
  // This component is a DLL as well, so being a COM server must take precedence over the plain
  // "dll".
  EXPECT_STREQ(ComponentKindName(ComServer("p/s.dll", {})), "com-server");
  EXPECT_STREQ(ComponentKindName(Library("p/s.tlb", kClassId)), "type-library");
}

}  // namespace
}  // namespace packaging
