// The Windows side of a package: every entry that is a PE image or a type library by its content
// (whatever its name), as tlbpeek's reader reads it, and check's findings about them. Linked by
// ferrobox-cli only: the desktop program carries no reader. Owned by one check, on its thread;
// nothing here fails, damage is a finding.
#ifndef FERROBOX_PACKAGING_PACKAGE_COMPONENTS_H_
#define FERROBOX_PACKAGING_PACKAGE_COMPONENTS_H_

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "packaging/check_finding.h"
#include "tlbpeek/component_reader.h"
#include "zip/package_reader.h"

namespace packaging {

// An entry larger than this is not read as a component (a finding says so); far above any
// plugin's DLL, it bounds what a hostile package can make check hold.
inline constexpr std::size_t kComponentBytes = std::size_t{256} << 20;

// The process a package's DLLs are loaded into, for check --host; kAny asks nothing.
enum class WindowsHost { kAny, kX86, kX64, kArm64 };

struct PackageComponent {
  std::string entry;      // the entry's name as stored
  bool tooLarge = false;  // more than kComponentBytes: facts are not known
  tlbpeek::ComponentFacts facts;
  // The image's imports that neither the package (see ComponentsOf) nor Windows has, as
  // written, in table order; the Visual C++ runtime's apart.
  std::vector<std::string> missingImports;
  std::vector<std::string> runtimeImports;
};

// Collects, as zip::ReadPackage inflates, the content of each entry that starts as an image
// ("MZ") or a type library ("MSFT", "SLTG"); other entries cost nothing past their first bytes.
class PackageComponentScan {
 public:
  // The sink to give ReadPackage; holds this scan, which must outlive the reading.
  zip::ContentSink Sink();
  // The components among reading's sound entries, in central-directory order, their content
  // read and let go, their imports resolved (ResolveImports).
  std::vector<PackageComponent> Components(const zip::PackageReading& reading);

 private:
  struct Collected {
    std::vector<std::uint8_t> bytes;  // until the entry's content has ended
    bool kept = true;  // false once the first bytes say it is neither, or past the cap
    bool tooLarge = false;
    bool settled = false;  // its content has ended and its facts are read
    tlbpeek::ComponentFacts facts;
  };
  // Reads the facts of the entry whose content has ended and lets its bytes go, so that no
  // more than one entry's content is held at a time.
  void Settle(Collected& collected);

  std::map<std::size_t, Collected> m_entries;
  std::optional<std::size_t> m_open;  // the entry being fed
  std::size_t m_held = 0;             // bytes taken of all components, for the package's cap
};

// Fills each image's missing and runtime imports. An import is in the package when an entry in
// the importer's own folder, or in its top folder, has its name; compared without regard to
// ASCII case.
void ResolveImports(const zip::PackageReading& reading, std::vector<PackageComponent>* components);

// The findings about components: images that are not well-formed or type libraries that cannot
// be read; images of more than one machine; with host, each DLL that host cannot load; imports
// missing; a COM server with no type library, embedded or in its folder; and, as a note, a
// descriptor id in class-id form that no type library's first component class has.
std::vector<CheckFinding> ComponentFindings(const std::vector<PackageComponent>& components,
                                            const zip::PackageReading& reading, WindowsHost host);

// "dll", "program", "com-server", "type-library", "malformed" or "unread" (too large).
const char* ComponentKindName(const PackageComponent& component);

// Whether host loads a DLL built for machine. ARM64EC code runs in x64 processes (on Arm).
bool HostLoads(WindowsHost host, tlbpeek::PeMachine machine);

}  // namespace packaging

#endif  // FERROBOX_PACKAGING_PACKAGE_COMPONENTS_H_
