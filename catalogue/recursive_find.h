// CRecursiveFind: a streaming, depth-first walk over every file below a root folder.
#ifndef FERROBOX_CATALOGUE_RECURSIVE_FIND_H_
#define FERROBOX_CATALOGUE_RECURSIVE_FIND_H_

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "platform/find_file.h"
#include "platform/status.h"

namespace catalogue {

// The record yielded for each file: the entry exactly as enumerated, except that cFileName holds
// the path relative to the root (components joined by one backslash, no leading backslash).
using FoundFile = platform::FindData;

// Why an entry was passed over instead of being yielded.
enum class SkipReason {
  kNameTooLong,      // its relative path would exceed 259 code units
  kBackslashInName,  // its own name holds a backslash, which reads as a separator here
  kFolderCycle,      // a folder this walk has already entered, reached again through a link
};

}  // namespace catalogue

// Walks a folder tree one file at a time, depth first, each folder's entries in the order of
// ComesBeforeInFolder (name_order.h), so every system walks a tree alike. Belongs to one thread.
// - Folders yield no record, except a subfolder out of reach (not permitted, gone, its path too
//   long): yielded with the directory bit set, FolderError saying why.
// - Any other failure to open or read a folder (too many open files, a failing disk) stops the
//   walk (see Failure): a walk that passed over it would pass for complete.
// - Names beginning with a full stop are skipped, such folders not entered.
// - Each real folder (by identity, where known) is entered once, so links cannot loop.
// Memory grows with the depth, the folders entered, and the open levels (each read whole).
class CRecursiveFind {
 public:
  // enumerator must outlive the walker.
  explicit CRecursiveFind(platform::FileEnumerator& enumerator = platform::SystemFileEnumerator());
  ~CRecursiveFind();
  CRecursiveFind(const CRecursiveFind&) = delete;
  CRecursiveFind& operator=(const CRecursiveFind&) = delete;

  // Ends any walk under way and opens the root level. root gets one backslash appended. False
  // when the root cannot be opened; the walk is then over.
  bool Begin(const std::u16string& root, const std::u16string& pattern);

  // Yields the next file into out and returns true, or returns false (out untouched) when the
  // walk is over or has failed, and keeps doing so until the next Begin.
  bool Next(catalogue::FoundFile* out);

  // Why the walk stopped early: kSystem with the system's error, and as Path() the folder that
  // failed, relative to the root ("" for the root itself); ok when it did not (yet) fail.
  const platform::Status& Failure() const { return m_failure; }

  // Why the record last yielded with the directory bit (a subfolder out of reach) could not be
  // opened: the system's error number; 0 after a record of a file.
  int FolderError() const { return m_folderError; }

  // The identity of the file last yielded (links followed), as the enumeration saw it; unknown
  // (all zero) where the enumerator cannot tell.
  platform::FileId CurrentId() const { return m_yieldedId; }

  // Closes every open level, deepest first. Always true.
  bool Close();

  // Told about every entry that the walk passes over for one of the reasons above (relative
  // prefix + name, possibly longer than a record holds). Called on the walking thread.
  void SetSkipHandler(
      std::function<void(const std::u16string& relativeName, catalogue::SkipReason)> handler);

 private:
  // A level opened, or passed over as a folder this walk has already entered, or failed.
  struct Opened {
    platform::Status failure;  // kSystem: opening or reading the folder failed
    bool alreadyEntered = false;
  };
  // An entry of an open level: the find-data record less its name, which is kept apart so that a
  // large folder does not cost a whole record per entry.
  struct LevelEntry {
    std::u16string name;
    // The record's facts; its name arrays, most of a record, are not kept.
    std::uint32_t attributes = 0;
    platform::FileTime created, accessed, written;
    std::uint32_t sizeHigh = 0, sizeLow = 0;
    std::uint32_t reserved0 = 0, reserved1 = 0;
    platform::FileId id;  // unknown where the enumerator cannot tell
  };
  struct Level {
    std::vector<LevelEntry> entries;  // in folder order, the enumeration's first entry left out
    std::size_t next = 0;
  };
  // skipFirst drops the enumeration's first entry unexamined (a subfolder's ".").
  Opened OpenLevel(const std::u16string& prefix, bool skipFirst);
  // Closes the deepest open level and resumes its parent (m_hFind invalid when none is left).
  void PopLevel();
  bool Advance();
  // Ends the walk as failed at the folder relativeName.
  void Fail(const std::u16string& relativeName, const platform::Status& failure);

  platform::FileEnumerator& m_enumerator;
  platform::FindHandle m_hFind = platform::kInvalidFindHandle;  // m_handleStack's last, or none
  platform::FindData m_findData;
  platform::FileId m_findId;     // m_findData's
  platform::FileId m_yieldedId;  // of the record Next yielded last
  std::vector<platform::UniqueFindHandle> m_handleStack;
  std::vector<std::u16string> m_dirStack;
  std::vector<Level> m_levels;
  std::set<std::pair<std::uint64_t, std::uint64_t>> m_entered;  // identities of this walk's folders
  std::u16string m_root;
  std::u16string m_pattern;
  std::function<void(const std::u16string&, catalogue::SkipReason)> m_skipHandler;
  platform::Status m_failure;
  int m_folderError = 0;
};

#endif  // FERROBOX_CATALOGUE_RECURSIVE_FIND_H_
