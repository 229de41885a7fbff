/*
 * Finds Windows images and type libraries among a package's entries and judges whether the host
 * can use them. PackageComponentScan takes the entries' bytes in pieces through Sink, drops an
 * entry once its first bytes rule it out, and reads a kept one as soon as another entry begins.
 * Components, called after the last piece, returns what was found with its imports sorted by
 * ResolveImports and empties the scan. ComponentFindings then turns that list into findings, using
 * HostLoads for the machine check, and ends with two checks over the whole list: mixed machines
 * and the descriptor's id.
 */
#include "packaging/package_components.h"

#include <algorithm>
#include <set>
#include <string_view>

#include "descriptor/plugin_descriptor.h"
#include "packaging/windows_system_modules.h"
#include "resources/resource.h"

namespace packaging {

namespace {

// What check holds of all components at once; a package past it has its later ones unread.
constexpr std::size_t kAllComponentBytes = 4 * kComponentBytes;
// The length of the longest magics MayBeComponent knows, "MSFT" and "SLTG": with this many bytes
// held, its answer is final.
constexpr std::size_t kMagicBytes = 4;

// Whether bytes, the first of an entry, may still start an image or a type library.
bool MayBeComponent(const std::vector<std::uint8_t>& bytes) {
  // Each side is cut to the other's length, so a short start matches as long as it agrees so far:
  // "M" may still become "MZ" or "MSFT", "MZ" plus anything matches, "PK" matches nothing. Empty
  // bytes match too.
  const std::string_view start(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  for (const std::string_view magic : {"MZ", "MSFT", "SLTG"}) {
    if (start.substr(0, magic.size()) == magic.substr(0, start.size())) return true;
  }
  return false;
}

// Keeps the trailing slash, so that folder + file name is again an entry name: "demo/bin/a.dll"
// gives "demo/bin/", and a name with no slash gives the empty string.
std::string_view FolderOf(std::string_view name) {
  const std::size_t slash = name.rfind('/');
  return slash == std::string_view::npos ? std::string_view() : name.substr(0, slash + 1);
}

// Cuts at the first slash where FolderOf cuts at the last: "demo/bin/a.dll" gives "demo/".
std::string_view TopFolderOf(std::string_view name) {
  const std::size_t slash = name.find('/');
  return slash == std::string_view::npos ? std::string_view() : name.substr(0, slash + 1);
}

std::string Joined(const std::vector<std::string>& names) {
  std::string joined;
  for (const std::string& name : names) joined += (joined.empty() ? "" : ", ") + name;
  return joined;
}

// "{8-4-4-4-12}" of hexadecimal digits.
bool IsClassId(std::string_view text) {
  // 38 is 32 digits, 4 dashes and 2 braces. The braces sit at 0 and 37, so the loop runs from 1 to
  // 36 with the dashes at 9, 14, 19 and 24.
  if (text.size() != 38 || text.front() != '{' || text.back() != '}') return false;
  for (std::size_t i = 1; i + 1 < text.size(); ++i) {
    const bool dash = i == 9 || i == 14 || i == 19 || i == 24;
    const char c = text[i];
    // Setting bit 0x20 folds A-F onto a-f, so both cases pass.
    const bool hex = (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'f');
    if (dash ? c != '-' : !hex) return false;
  }
  return true;
}

// "any" does not reach the host-cannot-load message, because HostLoads accepts every machine for
// kAny.
const char* HostName(WindowsHost host) {
  switch (host) {
    case WindowsHost::kX86:
      return "x86";
    case WindowsHost::kX64:
      return "x64";
    case WindowsHost::kArm64:
      return "arm64";
    case WindowsHost::kAny:
      break;
  }
  return "any";
}

void MixedMachineFinding(const std::vector<PackageComponent>& components,
                         std::vector<CheckFinding>* findings) {
  // Machine name -> the images built for it, in the order met.
  std::vector<std::pair<std::string, std::vector<std::string>>> machines;
  // Programs count as well as DLLs. Components too large to read, malformed images and type
  // libraries have no machine to compare and are passed over.
  for (const PackageComponent& component : components) {
    if (component.tooLarge || component.facts.kind != tlbpeek::ComponentKind::kPeImage) continue;
    const std::string machine = tlbpeek::MachineName(component.facts.image);
    auto found = std::ranges::find(machines, machine, [](const auto& m) { return m.first; });
    // insert may move the vector's storage, so found is taken anew from its result before it is
    // used below.
    if (found == machines.end()) found = machines.insert(machines.end(), {machine, {}});
    found->second.push_back(component.entry);
  }
  if (machines.size() < 2) return;
  std::string text = "Windows images of more than one machine:";
  for (std::size_t i = 0; i < machines.size(); ++i) {
    const std::vector<std::string>& images = machines[i].second;
    text += (i ? ", " : " ") + machines[i].first + " (" + zip::QuotedEntryName(images.front());
    // Only the first image of each machine is named: three x64 images read as the first name "and
    // 2 more".
    if (images.size() > 1) text += " and " + std::to_string(images.size() - 1) + " more";
    text += ")";
  }
  findings->push_back({"pe/mixed-machines", text, "", CheckFinding::Level::kWarning});
}

void ClassIdNote(const std::vector<PackageComponent>& components,
                 const zip::PackageReading& reading, std::vector<CheckFinding>* findings) {
  // Without the descriptor as first entry there is no id to compare, so no note is made.
  if (reading.entries.empty() || reading.entries.front().name != DESCRIPTOR_ENTRY_NAME) return;
  const zip::PackageEntry& descriptor = reading.entries.front();
  const std::optional<std::string> id = descriptor::DescriptorAttribute(descriptor.start, "id");
  if (!id || !IsClassId(*id)) return;
  // Class ids are hexadecimal and may be written in either case, so both sides are lowered before
  // comparing. wanted has passed IsClassId and is never empty, so a library with an empty
  // firstClassId cannot match.
  const std::string wanted = LowerAscii(*id);
  for (const PackageComponent& component : components) {
    const tlbpeek::ComponentFacts& facts = component.facts;
    if (facts.kind == tlbpeek::ComponentKind::kTypeLibrary &&
        LowerAscii(facts.library.firstClassId) == wanted) {
      return;
    }
    if (facts.kind != tlbpeek::ComponentKind::kPeImage) continue;
    for (const tlbpeek::TypeLibraryFacts& library : facts.image.typeLibraries) {
      if (LowerAscii(library.firstClassId) == wanted) return;
    }
  }
  findings->push_back({"com/id-not-in-package",
                       DESCRIPTOR_ENTRY_NAME "'s id " + *id +
                           " is the class id of no component class in the package",
                       descriptor.name, CheckFinding::Level::kNote});
}

}  // namespace

// The returned function holds this, so the scan must outlive it and stay where it is. An entry's
// pieces must arrive in order and without another entry's between them: a change of index settles
// the entry before, and later pieces of a settled entry are ignored.
zip::ContentSink PackageComponentScan::Sink() {
  return [this](std::size_t entry, const std::uint8_t* bytes, std::size_t size) {
    if (m_open && *m_open != entry) Settle(m_entries[*m_open]);
    m_open = entry;
    Collected& collected = m_entries[entry];
    if (!collected.kept || collected.settled) return;
    std::vector<std::uint8_t>& held = collected.bytes;
    // Gives up the current entry. m_held is lowered first, since held is empty after the swap;
    // swapping, unlike clear(), also frees the memory.
    const auto letGo = [&] {
      collected.kept = false;
      m_held -= held.size();
      std::vector<std::uint8_t>().swap(held);
    };
    // The magic first, so that other entries are let go at once.
    const std::size_t head = std::min(size, kMagicBytes - std::min(held.size(), kMagicBytes));
    // Only what is missing of the magic is taken first: with 1 byte held and a piece of 10, head
    // is 3 and rest is 7. Once 4 bytes are held, head is 0 and the whole piece is rest.
    held.insert(held.end(), bytes, bytes + head);
    m_held += head;
    if (!MayBeComponent(held)) return letGo();
    const std::size_t rest = size - head;
    // Checked before the copy, so neither limit is passed by more than the few magic bytes.
    // tooLarge sets this entry apart from one dropped for its magic, which also has kept false but
    // is not reported.
    if (held.size() + rest > kComponentBytes || m_held + rest > kAllComponentBytes) {
      collected.tooLarge = true;
      return letGo();
    }
    held.insert(held.end(), bytes + head, bytes + size);
    m_held += rest;
  };
}

// Reads a complete entry once and keeps only the facts. m_held is not lowered here, so settled
// components still count towards kAllComponentBytes until Components resets it.
void PackageComponentScan::Settle(Collected& collected) {
  if (!collected.kept || collected.tooLarge || collected.settled) return;
  collected.settled = true;
  collected.facts = tlbpeek::ReadComponent(collected.bytes);
  std::vector<std::uint8_t>().swap(collected.bytes);
}

std::vector<PackageComponent> PackageComponentScan::Components(const zip::PackageReading& reading) {
  // The last entry has no following one to settle it, so it is settled here.
  if (m_open) Settle(m_entries[*m_open]);
  m_open.reset();
  std::vector<PackageComponent> components;
  for (auto& [index, collected] : m_entries) {
    // An entry whose content the reader did not find sound is left out, whatever its bytes looked
    // like.
    if (index >= reading.entries.size() || !reading.entries[index].sound) continue;
    if (!collected.kept && !collected.tooLarge) continue;
    PackageComponent component;
    component.entry = reading.entries[index].name;
    component.tooLarge = collected.tooLarge;
    if (!collected.tooLarge) {
      component.facts = std::move(collected.facts);
      // A matching magic only made the entry a candidate; ReadComponent has the last word.
      if (component.facts.kind == tlbpeek::ComponentKind::kNone) continue;
    }
    components.push_back(std::move(component));
  }
  // The facts were moved out above, so a second call without new pieces returns an empty list.
  m_entries.clear();
  m_held = 0;
  ResolveImports(reading, &components);
  return components;
}

// Can be run again on the same components, since both lists are cleared first. Names are compared
// in lower case because Windows finds modules without regard to case.
void ResolveImports(const zip::PackageReading& reading, std::vector<PackageComponent>* components) {
  std::set<std::string> names;
  for (const zip::PackageEntry& entry : reading.entries) names.insert(LowerAscii(entry.name));
  for (PackageComponent& component : *components) {
    if (component.facts.kind != tlbpeek::ComponentKind::kPeImage) continue;
    component.missingImports.clear();
    component.runtimeImports.clear();
    const std::string folder = LowerAscii(FolderOf(component.entry));
    const std::string top = LowerAscii(TopFolderOf(component.entry));
    for (const std::string& module : component.facts.image.imports) {
      const std::string lower = LowerAscii(module);
      // For "demo/bin/a.dll" importing "B.dll", either "demo/bin/b.dll" or "demo/b.dll" in the
      // package satisfies it. A module found there is not looked up by owner, so a packaged copy
      // of a runtime DLL is no finding.
      if (names.contains(folder + lower) || names.contains(top + lower)) continue;
      // An owner other than these two means the module is expected on the system, and nothing is
      // recorded.
      const ModuleOwner owner = OwnerOfModule(module);
      if (owner == ModuleOwner::kVisualCppRuntime) {
        component.runtimeImports.push_back(module);
      } else if (owner == ModuleOwner::kNone) {
        component.missingImports.push_back(module);
      }
    }
  }
}

std::vector<CheckFinding> ComponentFindings(const std::vector<PackageComponent>& components,
                                            const zip::PackageReading& reading, WindowsHost host) {
  using tlbpeek::ComponentKind;
  std::vector<CheckFinding> findings;
  // Filled in a pass of its own, because a type library may come after the COM server it belongs
  // to.
  std::set<std::string> libraryFolders;  // of standalone type libraries, lower case
  for (const PackageComponent& component : components) {
    if (!component.tooLarge && component.facts.kind == ComponentKind::kTypeLibrary) {
      libraryFolders.insert(LowerAscii(FolderOf(component.entry)));
    }
  }
  for (const PackageComponent& component : components) {
    const std::string name = zip::QuotedEntryName(component.entry);
    const tlbpeek::ComponentFacts& facts = component.facts;
    // Must come before any look at facts, which were never read for such a component.
    if (component.tooLarge) {
      findings.push_back({"pe/too-large",
                          name + ": too large to be read as a Windows image or type library",
                          component.entry, CheckFinding::Level::kWarning});
      continue;
    }
    if (facts.kind == ComponentKind::kMalformedPe) {
      findings.push_back(
          {"pe/malformed", name + ": starts as a Windows image but is not one", component.entry});
      continue;
    }
    if (facts.kind == ComponentKind::kTypeLibrary) {
      if (!facts.library.readable) {
        findings.push_back(
            {"tlb/unreadable", name + ": a type library that cannot be read", component.entry});
      }
      continue;
    }
    // From here on the component is an image: Components drops kNone, and the other kinds have
    // continued above.
    const tlbpeek::PeImageFacts& image = facts.image;
    for (const tlbpeek::TypeLibraryFacts& library : image.typeLibraries) {
      if (!library.readable) {
        findings.push_back({"tlb/unreadable",
                            name + ": its TYPELIB resource " + std::to_string(library.resourceId) +
                                " cannot be read",
                            component.entry});
      }
    }
    // Only a DLL is loaded into the host's process; a program runs in its own, so its machine need
    // not match.
    if (image.isDll && !HostLoads(host, image.machine)) {
      findings.push_back({"pe/host-cannot-load",
                          name + ": an " + HostName(host) + " host cannot load this " +
                              tlbpeek::MachineName(image) + " DLL",
                          component.entry});
    }
    if (!component.missingImports.empty()) {
      findings.push_back({"pe/missing-import",
                          name + ": imports what neither the package nor Windows has: " +
                              Joined(component.missingImports),
                          component.entry});
    }
    if (!component.runtimeImports.empty()) {
      findings.push_back(
          {"pe/missing-import",
           name + ": needs the Visual C++ Redistributable: " + Joined(component.runtimeImports),
           component.entry});
    }
    // A library in another folder does not count. An embedded one that cannot be read does, as it
    // already has its own finding.
    if (image.isComServer && image.typeLibraries.empty() &&
        !libraryFolders.contains(LowerAscii(FolderOf(component.entry)))) {
      findings.push_back({"com/no-type-library",
                          name + ": a COM server with no type library, embedded or beside it",
                          component.entry, CheckFinding::Level::kWarning});
    }
  }
  MixedMachineFinding(components, &findings);
  ClassIdNote(components, reading, &findings);
  return findings;
}

// isComServer is tested before isDll, so a DLL that is also a COM server is named "com-server".
const char* ComponentKindName(const PackageComponent& component) {
  if (component.tooLarge) return "unread";
  switch (component.facts.kind) {
    case tlbpeek::ComponentKind::kMalformedPe:
      return "malformed";
    case tlbpeek::ComponentKind::kTypeLibrary:
      return "type-library";
    case tlbpeek::ComponentKind::kPeImage:
      return component.facts.image.isComServer ? "com-server"
             : component.facts.image.isDll     ? "dll"
                                               : "program";
    case tlbpeek::ComponentKind::kNone:
      break;
  }
  return "none";
}

bool HostLoads(WindowsHost host, tlbpeek::PeMachine machine) {
  using tlbpeek::PeMachine;
  switch (host) {
    case WindowsHost::kAny:
      return true;
    case WindowsHost::kX86:
      return machine == PeMachine::kX86;
    case WindowsHost::kX64:
      // ARM64EC code follows the x64 calling convention and can be loaded into x64 processes on
      // Windows on Arm; a plain ARM64 DLL cannot.
      return machine == PeMachine::kX64 || machine == PeMachine::kArm64EC;
    case WindowsHost::kArm64:
      return machine == PeMachine::kArm64;
  }
  return false;
}

}  // namespace packaging
