// AtomicFile: a new file beside its destination that takes the destination's place only when
// committed, and is removed otherwise, on destruction too (Qt's QSaveFile, with the writing left
// to the caller, who writes the file by its path). After a crash the destination holds its old
// content or its new, never part of it. Belongs to one thread; move-only.
#ifndef FERROBOX_PLATFORM_ATOMIC_FILE_H_
#define FERROBOX_PLATFORM_ATOMIC_FILE_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/status.h"

namespace platform {

class AtomicFile {
 public:
  AtomicFile() = default;
  ~AtomicFile() { Abandon(); }
  AtomicFile(AtomicFile&& other) noexcept;
  AtomicFile& operator=(AtomicFile&& other) noexcept;
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  // Creates a new, empty file in destination's folder, named "." + destination's name + "." +
  // random part + suffix (CreateUniqueFile's naming, shortened as it shortens), with the usual
  // permissions of a new file; the name says what it is, for whoever finds one a killed process
  // left. Any file begun before is abandoned first. kSystem on failure.
  Status Begin(std::u16string_view destination, std::u16string_view suffix);

  // The file being written; empty when there is none.
  const std::u16string& Path() const { return m_path; }

  // Flushes the file and puts it in place of the destination given to Begin (PublishFile). On
  // success it is no longer this object's. On failure the destination is untouched, and the file
  // is still there to abandon; kRefused when none was begun.
  Status Commit();

  // Removes the file, if any. On POSIX this goes through a handle on its folder held since
  // Begin, so the file goes even when the folder was renamed or moved meanwhile.
  void Abandon();

 private:
  Status Create(std::u16string_view folder, std::u16string_view prefix, std::u16string_view suffix);
  void Forget();

  std::u16string m_path;
  std::u16string m_name;         // the last component of m_path
  std::u16string m_destination;  // as given to Begin
  std::intptr_t m_folder = -1;   // the system's handle on the folder, where it keeps one
};

}  // namespace platform

#endif  // FERROBOX_PLATFORM_ATOMIC_FILE_H_
