#include "tlbpeek/sltg_library.h"

#include <algorithm>
#include <string_view>
#include <utility>

namespace tlbpeek {

namespace {

constexpr std::uint32_t kSltgMagic = 0x47544C53;  // "SLTG"
constexpr std::size_t kHeaderSize = 0x24;
constexpr std::size_t kBlockEntrySize = 8;
constexpr std::size_t kDirectoryMagicSize = 13;  // 0x01, "CompObj\0", "dir\0"
constexpr std::size_t kIndexStringSize = 11;
constexpr std::size_t kPaddingSize = 9;
constexpr std::uint16_t kLibraryBlockMagic = 0x51CC;
constexpr std::size_t kLibraryHashSize = 0x40;
// The names follow their table's preamble after 0x218 bytes, or 0x20 more when
// the preamble opens with 0x0200.
constexpr std::size_t kNameTablePreambleSize = 0x218;
constexpr std::uint16_t kLongPreambleMark = 0x0200;
constexpr std::size_t kLongPreambleExtra = 0x20;
constexpr std::uint16_t kTypeInfoMagic = 0x0501;
constexpr std::size_t kTypeInfoHeaderSize = 0x22;
constexpr std::size_t kTypeFlagsHighOffset = 0x1B;  // type flags from bit 5 up
constexpr std::size_t kTypeKindOffset = 0x1D;
constexpr std::uint8_t kDualHighBit = 0x40 >> 5;  // TYPEFLAG_FDUAL
constexpr std::uint16_t kNoString = 0xFFFF;

struct Block {
  std::size_t offset = 0;
  std::size_t length = 0;
  std::size_t indexString = 0;  // file offset of the block's index name
};

// One entry of the library block's directory of type descriptions.
struct DirectoryEntry {
  std::string_view indexName;
  GUID guid;
};

std::string_view AsText(std::span<const std::uint8_t> bytes) {
  std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  return text.substr(0, text.find('\0'));
}

// A length-prefixed 8-bit string; 0xFFFF marks an absent one.
bool ReadName(ByteReader& reader, std::string_view* name) {
  std::uint16_t length = 0;
  std::span<const std::uint8_t> bytes;
  if (!reader.ReadU16(&length)) return false;
  if (length == kNoString) {
    *name = {};
    return true;
  }
  if (!reader.ReadBytes(length, &bytes)) return false;
  *name = AsText(bytes);
  return true;
}

class SltgTypeInfo final : public ITypeInfo {
 public:
  SltgTypeInfo(LibraryBytes bytes, Block block, GUID guid)
      : m_bytes(std::move(bytes)), m_block(block), m_guid(guid) {}

  HRESULT GetTypeAttr(TYPEATTR* attr) const override {
    ByteReader header;
    std::uint8_t flagsHigh = 0;
    std::uint8_t kind = 0;
    if (!ByteReader(*m_bytes).SubReader(m_block.offset, m_block.length, &header) ||
        !header.Seek(kTypeFlagsHighOffset) || !header.ReadU8(&flagsHigh) ||
        !header.Seek(kTypeKindOffset) || !header.ReadU8(&kind) || kind >= TKIND_MAX) {
      return kInvalidDataRead;
    }
    // The platform's loader presents any description flagged dual as a
    // dispatch interface, whatever kind its header names.
    attr->typekind = (flagsHigh & kDualHighBit) != 0 ? TKIND_DISPATCH : static_cast<TYPEKIND>(kind);
    attr->guid = m_guid;
    return kOk;
  }

 private:
  LibraryBytes m_bytes;
  Block m_block;
  GUID m_guid;
};

class SltgLibrary final : public ITypeLib {
 public:
  SltgLibrary(LibraryBytes bytes, std::vector<Block> blocks, std::vector<DirectoryEntry> entries)
      : m_bytes(std::move(bytes)), m_blocks(std::move(blocks)), m_entries(std::move(entries)) {}

  std::uint32_t GetTypeInfoCount() const override {
    return static_cast<std::uint32_t>(m_entries.size());
  }

  HRESULT GetTypeInfo(std::uint32_t index, std::unique_ptr<ITypeInfo>* info) const override {
    if (index >= m_entries.size()) return kElementNotFound;
    *info = std::make_unique<SltgTypeInfo>(m_bytes, m_blocks[index], m_entries[index].guid);
    return kOk;
  }

 private:
  LibraryBytes m_bytes;
  std::vector<Block> m_blocks;  // type-description blocks in chain order
  std::vector<DirectoryEntry> m_entries;
};

// Follows the chain of blocks from the first one; the library block ends it.
// Every type block must lie inside the file and no entry may be visited twice.
bool ReadBlockChain(ByteReader& reader, std::size_t entryCount, std::uint16_t first,
                    std::size_t directoryMagic, std::vector<Block>* chain) {
  std::size_t entries = kHeaderSize;
  // Index names exist for the type blocks only, not for the library block.
  std::size_t offset =
      directoryMagic + kDirectoryMagicSize + (entryCount - 1) * kIndexStringSize + kPaddingSize;
  std::size_t order = first;
  for (std::size_t steps = 0; steps < entryCount; ++steps) {
    if (order == 0 || order > entryCount) return false;
    std::uint32_t length = 0;
    std::uint16_t indexString = 0;
    std::uint16_t next = 0;
    if (!reader.Seek(entries + (order - 1) * kBlockEntrySize) || !reader.ReadU32(&length) ||
        !reader.ReadU16(&indexString) || !reader.ReadU16(&next)) {
      return false;
    }
    if (next == 0) {
      // The platform's loader ignores the library block's length and reads it
      // to the end of the file, so a wrong length must not refuse the file.
      if (!reader.Contains(offset, 0)) return false;
      chain->push_back(Block{offset, reader.Length() - offset, directoryMagic + indexString});
      return true;
    }
    if (!reader.Contains(offset, length)) return false;
    chain->push_back(Block{offset, length, directoryMagic + indexString});
    offset += length;
    order = next;
  }
  return false;
}

// Descriptions pair with the blocks in chain order: the block's index name
// must be the entry's, and the block must open with a type header.
bool CheckTypeBlock(const ByteReader& file, const Block& block, const DirectoryEntry& entry) {
  ByteReader reader = file;
  ByteReader header;
  std::span<const std::uint8_t> name;
  std::uint16_t magic = 0;
  return reader.Seek(block.indexString) &&
         reader.ReadBytes(std::min(kIndexStringSize, reader.Remaining()), &name) &&
         AsText(name) == entry.indexName && reader.SubReader(block.offset, block.length, &header) &&
         header.Length() >= kTypeInfoHeaderSize && header.ReadU16(&magic) &&
         magic == kTypeInfoMagic;
}

bool ReadDirectoryEntry(ByteReader& reader, DirectoryEntry* entry, std::uint16_t* nameOffset) {
  std::string_view otherName;
  std::uint16_t extra = 0;
  // small number; index name; other name; reserved; name offset; extra bytes;
  // reserved; help context; reserved; GUID. The kind is in the type's block.
  return reader.Skip(2) && ReadName(reader, &entry->indexName) && ReadName(reader, &otherName) &&
         reader.Skip(2) && reader.ReadU16(nameOffset) && reader.ReadU16(&extra) &&
         reader.Skip(extra) && reader.Skip(8) && ReadGuid(reader, &entry->guid);
}

// `block` runs from the library block to the end of the file, which holds its
// directory of types and then the name table.
bool ReadLibraryBlock(std::span<const std::uint8_t> block, std::size_t count,
                      std::vector<DirectoryEntry>* entries) {
  ByteReader reader(block);
  std::uint16_t magic = 0;
  std::uint16_t libraryName = 0;
  std::uint16_t reserved = 0;
  std::string_view text;
  GUID libraryId;
  if (!reader.ReadU16(&magic) || magic != kLibraryBlockMagic || !reader.Skip(2) ||
      !reader.ReadU16(&libraryName) || !reader.ReadU16(&reserved) ||
      (reserved != kNoString && !reader.Skip(reserved)) || !ReadName(reader, &text) ||
      !ReadName(reader, &text) ||
      // help context, system kind, locale, reserved, flags, major and minor version
      !reader.Skip(4 + 2 + 2 + 4 + 2 + 2 + 2) || !ReadGuid(reader, &libraryId) ||
      !reader.Skip(kLibraryHashSize)) {
    return false;
  }
  std::vector<std::uint16_t> names{libraryName};
  for (std::size_t i = 0; i < count; ++i) {
    DirectoryEntry entry;
    std::uint16_t nameOffset = 0;
    if (!ReadDirectoryEntry(reader, &entry, &nameOffset)) return false;
    entries->push_back(entry);
    names.push_back(nameOffset);
  }
  // The platform's loader reads every name while loading, so a name table
  // that is missing or cut short makes the library unreadable.
  std::uint32_t table = 0;
  std::uint16_t preamble = 0;
  if (!reader.Skip(2) || !reader.ReadU32(&table) || !reader.Seek(table) ||
      !reader.ReadU16(&preamble)) {
    return false;
  }
  const std::size_t base =
      table + (preamble == kLongPreambleMark ? kLongPreambleExtra : 0) + kNameTablePreambleSize;
  // A name is terminated when some NUL follows its start; one scan finds the last.
  const auto lastNul = std::find(block.rbegin(), block.rend(), 0);
  if (lastNul == block.rend()) return false;
  const std::size_t lastTerminated = static_cast<std::size_t>(block.rend() - lastNul) - 1;
  return std::all_of(names.begin(), names.end(),
                     [&](std::uint16_t offset) { return base + offset <= lastTerminated; });
}

}  // namespace

bool IsSltgLibrary(const std::vector<std::uint8_t>& bytes) {
  ByteReader reader(bytes);
  std::uint32_t magic = 0;
  return reader.ReadU32(&magic) && magic == kSltgMagic;
}

HRESULT OpenSltgLibrary(LibraryBytes bytes, std::unique_ptr<ITypeLib>* library) {
  ByteReader reader(*bytes);
  std::uint32_t magic = 0;
  std::uint16_t blockCount = 0;
  std::uint16_t firstBlock = 0;
  if (!reader.ReadU32(&magic) || magic != kSltgMagic || !reader.ReadU16(&blockCount) ||
      !reader.Skip(4) || !reader.ReadU16(&firstBlock) || blockCount < 2) {
    return kInvalidDataRead;
  }
  // The header's count is one more than the number of block entries; all but
  // the last block in the chain describe one type each.
  std::size_t entryCount = blockCount - 1u;
  std::size_t directoryMagic = kHeaderSize + entryCount * kBlockEntrySize;
  std::span<const std::uint8_t> directory;
  if (!reader.Seek(directoryMagic) || !reader.ReadBytes(kDirectoryMagicSize, &directory) ||
      AsText(directory.subspan(1, 8)) != "CompObj" || AsText(directory.subspan(9, 4)) != "dir") {
    return kInvalidDataRead;
  }
  std::vector<Block> chain;
  if (!ReadBlockChain(reader, entryCount, firstBlock, directoryMagic, &chain) ||
      chain.size() != entryCount) {
    return kInvalidDataRead;
  }
  Block libraryBlock = chain.back();
  chain.pop_back();
  std::vector<DirectoryEntry> entries;
  if (!ReadLibraryBlock(std::span(*bytes).subspan(libraryBlock.offset, libraryBlock.length),
                        chain.size(), &entries)) {
    return kInvalidDataRead;
  }
  // The platform's loader checks every description's block while loading, so
  // a bad one refuses the library even when a class comes before it.
  for (std::size_t i = 0; i < chain.size(); ++i) {
    if (!CheckTypeBlock(reader, chain[i], entries[i])) return kInvalidDataRead;
  }
  *library = std::make_unique<SltgLibrary>(std::move(bytes), std::move(chain), std::move(entries));
  return kOk;
}

}  // namespace tlbpeek
