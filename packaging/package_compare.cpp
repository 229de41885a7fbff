#include "packaging/package_compare.h"

#include <algorithm>
#include <cstdint>
#include <unordered_map>

#include "zip/settings_field.h"

namespace packaging {

namespace {

constexpr std::size_t kLocalSize = 30;
constexpr std::size_t kCentralSize = 46;
constexpr std::uint32_t kZip64FieldId = 1;

std::uint32_t Little(std::string_view bytes, std::size_t at, int size) {
  std::uint32_t value = 0;
  for (int i = size - 1; i >= 0; --i) value = value << 8 | static_cast<std::uint8_t>(bytes[at + i]);
  return value;
}

// One entry's bytes in an archive; a part that cannot be found is empty.
struct Record {
  std::string_view local;  // the local header
  std::string_view data;
  std::string_view central;  // the central record
};

// Each entry's record, found as ReadPackage found them (it has checked what it could).
std::vector<Record> Records(std::string_view bytes, const zip::PackageReading& reading) {
  std::vector<Record> records(reading.entries.size());
  std::uint64_t at = reading.directoryOffset;
  for (std::size_t i = 0; i < records.size(); ++i) {
    if (at > bytes.size() || bytes.size() - at < kCentralSize) break;
    const auto start = static_cast<std::size_t>(at);
    const std::size_t size = kCentralSize + Little(bytes, start + 28, 2) +
                             Little(bytes, start + 30, 2) + Little(bytes, start + 32, 2);
    if (bytes.size() - start < size) break;
    records[i].central = bytes.substr(start, size);
    at += size;
  }
  for (std::size_t i = 0; i < records.size(); ++i) {
    const zip::PackageEntry& entry = reading.entries[i];
    if (entry.localOffset > bytes.size() || bytes.size() - entry.localOffset < kLocalSize) continue;
    const auto start = static_cast<std::size_t>(entry.localOffset);
    const std::size_t size =
        kLocalSize + Little(bytes, start + 26, 2) + Little(bytes, start + 28, 2);
    if (bytes.size() - start < size) continue;
    records[i].local = bytes.substr(start, size);
    const std::size_t dataStart = start + size;
    records[i].data = bytes.substr(dataStart, static_cast<std::size_t>(std::min<std::uint64_t>(
                                                  entry.compressedSize, bytes.size() - dataStart)));
  }
  return records;
}

std::string_view Part(std::string_view bytes, std::size_t at, std::size_t size) {
  return at + size <= bytes.size() ? bytes.substr(at, size) : std::string_view();
}

bool LocalUtf8Flag(std::string_view local) { return local.size() > 7 && (local[7] & 0x08) != 0; }

std::string_view LocalName(std::string_view local) {
  return local.empty() ? local : Part(local, kLocalSize, Little(local, 26, 2));
}

// The extra fields that name settings: without the Zip64 field (sizes, counted as content, and
// an offset, which follows from the entries before) and, unless digests count, without the
// settings field's digest.
std::string ExtraSettings(std::string_view extra, bool withDigest) {
  std::string kept;
  std::size_t at = 0;
  while (at + 4 <= extra.size()) {
    const std::size_t size = Little(extra, at + 2, 2);
    if (size > extra.size() - at - 4) break;
    if (Little(extra, at, 2) != kZip64FieldId) kept.append(extra.substr(at, 4 + size));
    at += 4 + size;
  }
  kept.append(extra.substr(at));
  return withDigest ? kept : zip::WithoutDigest(kept);
}

// The bytes of a record that are neither its name, time, content nor place: versions, flags but
// the UTF-8 one, attributes, comment and the extra fields that name settings.
std::string Settings(const Record& record, bool withDigest) {
  std::string key;
  const auto flags = [&key](std::string_view header, std::size_t at) {
    key += static_cast<char>(header[at]);
    key += static_cast<char>(header[at + 1] & ~0x08);  // bit 11: the UTF-8 name
  };
  if (!record.local.empty()) {
    key += record.local.substr(4, 2);
    flags(record.local, 6);
    key += ExtraSettings(record.local.substr(kLocalSize + Little(record.local, 26, 2)), withDigest);
  }
  key += '|';
  if (!record.central.empty()) {
    const std::string_view central = record.central;
    const std::size_t nameSize = Little(central, 28, 2), extraSize = Little(central, 30, 2);
    key += central.substr(4, 4);
    flags(central, 8);
    key += central.substr(34, 8);  // disk, internal and external attributes
    key += ExtraSettings(central.substr(kCentralSize + nameSize, extraSize), withDigest);
    key += central.substr(kCentralSize + nameSize + extraSize);  // the comment
  }
  return key;
}

// Of the entries both hold, those out of the longest run that keeps its order in both: what
// moved, not what an added or removed entry only shifted. inFresh: for each of them in the
// package's order, its index in the fresh one. Patience sorting: n log n.
std::vector<bool> Moved(const std::vector<std::size_t>& inFresh) {
  std::vector<std::size_t> tails;  // of the best run of each length, the position of its end
  std::vector<std::size_t> before(inFresh.size(), SIZE_MAX);
  for (std::size_t i = 0; i < inFresh.size(); ++i) {
    const auto place = std::lower_bound(
        tails.begin(), tails.end(), inFresh[i],
        [&](std::size_t tail, std::size_t value) { return inFresh[tail] < value; });
    if (place != tails.begin()) before[i] = *(place - 1);
    if (place == tails.end()) {
      tails.push_back(i);
    } else {
      *place = i;
    }
  }
  std::vector<bool> moved(inFresh.size(), true);
  for (std::size_t i = tails.empty() ? SIZE_MAX : tails.back(); i != SIZE_MAX; i = before[i]) {
    moved[i] = false;
  }
  return moved;
}

std::string Listed(const std::vector<const char*>& aspects) {
  std::string text = "its ";
  for (std::size_t i = 0; i < aspects.size(); ++i) {
    if (i > 0) text += i + 1 == aspects.size() ? " and " : ", ";
    text += aspects[i];
  }
  const bool plural = aspects.size() > 1 || std::string_view(aspects[0]) == "settings";
  return text + (plural ? " differ" : " differs");
}

}  // namespace

std::vector<std::string> ComparePackages(std::string_view packageBytes,
                                         const zip::PackageReading& package,
                                         std::string_view freshBytes,
                                         const zip::PackageReading& fresh) {
  std::vector<std::string> findings;
  if (packageBytes == freshBytes) return findings;
  const std::vector<Record> stored = Records(packageBytes, package);
  const std::vector<Record> made = Records(freshBytes, fresh);
  std::unordered_map<std::string_view, std::size_t> freshIndex, storedIndex;
  for (std::size_t i = 0; i < fresh.entries.size(); ++i) {
    freshIndex.emplace(fresh.entries[i].name, i);
  }
  for (std::size_t i = 0; i < package.entries.size(); ++i) {
    storedIndex.emplace(package.entries[i].name, i);  // a name stored twice: its first entry
  }

  std::vector<std::size_t> inFresh;  // of the entries both hold, in the package's order
  std::vector<std::size_t> orderOf(fresh.entries.size(), SIZE_MAX);
  for (std::size_t i = 0; i < package.entries.size(); ++i) {
    const auto found = freshIndex.find(package.entries[i].name);
    if (found == freshIndex.end() || storedIndex[package.entries[i].name] != i) continue;
    orderOf[found->second] = inFresh.size();
    inFresh.push_back(found->second);
  }
  const std::vector<bool> moved = Moved(inFresh);

  for (std::size_t f = 0; f < fresh.entries.size(); ++f) {
    const zip::PackageEntry& now = fresh.entries[f];
    const auto found = storedIndex.find(now.name);
    if (found == storedIndex.end()) {
      findings.push_back(zip::QuotedEntryName(now.name) + ": added since the package was made");
      continue;
    }
    const zip::PackageEntry& then = package.entries[found->second];
    const Record& a = stored[found->second];
    const Record& b = made[f];
    const bool content = then.method != now.method || then.crc != now.crc ||
                         then.size != now.size || then.compressedSize != now.compressedSize ||
                         a.data != b.data || Part(a.local, 8, 2) != Part(b.local, 8, 2) ||
                         Part(a.local, 14, 12) != Part(b.local, 14, 12);
    std::vector<const char*> aspects;
    if (then.utf8Name != now.utf8Name || LocalUtf8Flag(a.local) != LocalUtf8Flag(b.local) ||
        LocalName(a.local) != LocalName(b.local)) {
      aspects.push_back("name");
    }
    if (orderOf[f] != SIZE_MAX && moved[orderOf[f]]) aspects.push_back("position");
    if (then.dosTime != now.dosTime || Part(a.local, 10, 4) != Part(b.local, 10, 4)) {
      aspects.push_back("time");
    }
    if (content) aspects.push_back("content");
    if (Settings(a, !content) != Settings(b, !content)) aspects.push_back("settings");
    if (!aspects.empty()) {
      findings.push_back(zip::QuotedEntryName(now.name) + ": " + Listed(aspects) +
                         " from what pack would write now");
    }
  }
  for (const zip::PackageEntry& entry : package.entries) {
    if (!freshIndex.contains(entry.name)) {
      findings.push_back(zip::QuotedEntryName(entry.name) + ": no longer in what pack would write");
    }
  }
  if (findings.empty()) {
    findings.push_back(
        "the package's bytes outside its entries differ from what pack would write"
        " now");
  }
  return findings;
}

}  // namespace packaging
