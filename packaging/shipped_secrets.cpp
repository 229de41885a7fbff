/*
 * Feeds file content to credential scanners piece by piece and turns what they find into lists of
 * name, kind and line. When packing, each observed file has its own scanner, driven by callbacks.
 * When checking a package, one sink keeps a scanner per entry index, and Findings later matches
 * those indexes to names, so the reading passed to it must be the one that fed the sink.
 */
#include "packaging/shipped_secrets.h"

#include <algorithm>
#include <utility>

#include "platform/text.h"

namespace packaging {

class ShippedSecrets::Observer final : public zip::EntryObserver {
 public:
  explicit Observer(std::u16string name) : m_name(std::move(name)) {}

  void Data(const std::uint8_t* data, std::size_t size) override { m_scanner.Feed(data, size); }
  // Drops what was fed so far, so content sent again is not counted twice.
  void Restart() override { m_scanner.Reset(); }
  // Done at once, so that a pack of many files holds their findings only.
  void End() override { m_scanner.Finish(); }

  const std::u16string& Name() const { return m_name; }
  const std::vector<catalogue::CredentialFinding>& Found() const { return m_scanner.Findings(); }

 private:
  std::u16string m_name;
  catalogue::SecretScanner m_scanner;
};

std::shared_ptr<zip::EntryObserver> ShippedSecrets::Observe(std::u16string name) {
  // Ownership is shared: the findings stay readable after the caller lets go of its pointer.
  m_observers.push_back(std::make_shared<Observer>(std::move(name)));
  return m_observers.back();
}

std::vector<ShippedSecret> ShippedSecrets::Findings() const {
  std::vector<ShippedSecret> findings;
  for (const std::shared_ptr<Observer>& observer : m_observers) {
    for (const catalogue::CredentialFinding& found : observer->Found()) {
      findings.push_back({observer->Name(), found.kind, found.line});
    }
  }
  return findings;
}

zip::ContentSink PackageSecretScan::Sink() {
  return [this](std::size_t entry, const std::uint8_t* bytes, std::size_t size) {
    // Entry 0 is the descriptor, written by the packer itself.
    if (entry == 0) return;
    // Entries are read one after the other: the one before is done, and need hold no bytes.
    if (m_open != entry) {
      if (m_open) m_scanners[*m_open].Finish();
      m_open = entry;
    }
    m_scanners[entry].Feed(bytes, size);
  };
}

std::vector<ShippedSecret> PackageSecretScan::Findings(const zip::PackageReading& reading,
                                                       const catalogue::IgnoreFile& ignore) {
  std::vector<ShippedSecret> findings;
  // The last entry has no successor in the sink to finish it.
  if (m_open) m_scanners[*m_open].Finish();
  m_open.reset();
  for (auto& [index, scanner] : m_scanners) {
    if (index >= reading.entries.size()) continue;
    // "demo/cfg/a.js" becomes "/cfg/a.js", then "cfg\a.js", the form the ignore file is asked
    // about. A name without a slash gives an empty path, as the min keeps substr in range.
    const std::string& name = reading.entries[index].name;
    std::u16string below =
        platform::Utf8ToUtf16(name.substr(std::min(name.find('/'), name.size())));
    if (!below.empty()) below.erase(0, 1);
    std::replace(below.begin(), below.end(), u'/', u'\\');
    if (ignore.AllowedSecret(below)) continue;
    for (const catalogue::CredentialFinding& found : scanner.Findings()) {
      findings.push_back({platform::Utf8ToUtf16(name), found.kind, found.line});
    }
  }
  return findings;
}

std::vector<catalogue::CredentialFinding> ScanForSecrets(std::string_view bytes) {
  catalogue::SecretScanner scanner;
  scanner.Feed(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  scanner.Finish();
  return scanner.Findings();
}

}  // namespace packaging
