// Credentials in what a package ships: the scan of each entry's content as the ZIP writer reads it
// (ShippedSecrets, one per pack), and the same scan over bytes already in memory (for check).
// Owned by the packer (or the check); the observers it hands out run on the writer's workers.
#ifndef FERROBOX_PACKAGING_SHIPPED_SECRETS_H_
#define FERROBOX_PACKAGING_SHIPPED_SECRETS_H_

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/ignore_file.h"
#include "catalogue/secret_scan.h"
#include "zip/package_reader.h"
#include "zip/zip_writer.h"

namespace packaging {

struct ShippedSecret {
  std::u16string name;  // relative to the plugin folder (or the entry's name, for check)
  catalogue::CredentialKind kind;
  std::uint64_t line = 0;
};

class ShippedSecrets {
 public:
  // The observer that scans the file name (on the thread adding entries). Kept until Findings.
  std::shared_ptr<zip::EntryObserver> Observe(std::u16string name);
  // Every finding, entry by entry in the order observed; after the writer has closed.
  std::vector<ShippedSecret> Findings() const;

 private:
  class Observer;
  std::vector<std::shared_ptr<Observer>> m_observers;
};

// The scan of a package's entries for ferrobox-cli check, fed by zip::ReadPackage.
class PackageSecretScan {
 public:
  // The sink to give ReadPackage; holds this scan, which must outlive the reading.
  zip::ContentSink Sink();
  // Every finding, by entry name (as stored, in UTF-16), in central-directory order. The
  // descriptor entry, and entries that ignore (the plugin folder's, when known) allows by their
  // path below the top folder, are none.
  std::vector<ShippedSecret> Findings(const zip::PackageReading& reading,
                                      const catalogue::IgnoreFile& ignore);

 private:
  std::map<std::size_t, catalogue::SecretScanner> m_scanners;
  std::optional<std::size_t> m_open;  // the entry being fed, not finished yet
};

// The findings in bytes, one file's whole content.
std::vector<catalogue::CredentialFinding> ScanForSecrets(std::string_view bytes);

}  // namespace packaging

#endif  // FERROBOX_PACKAGING_SHIPPED_SECRETS_H_
