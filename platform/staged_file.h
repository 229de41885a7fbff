// StagedFile: a new file beside its destination that takes the destination's place only when
// published, and is removed otherwise (what Qt's QSaveFile does, with the writing left to the
// caller, who writes the file by its path).
#ifndef FERROBOX_PLATFORM_STAGED_FILE_H_
#define FERROBOX_PLATFORM_STAGED_FILE_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// Belongs to one thread. Move-only.
class StagedFile {
 public:
  StagedFile() = default;
  ~StagedFile() { Discard(); }
  StagedFile(StagedFile&& other) noexcept;
  StagedFile& operator=(StagedFile&& other) noexcept;
  StagedFile(const StagedFile&) = delete;
  StagedFile& operator=(const StagedFile&) = delete;

  // Creates a new, empty file named prefix + random part + suffix in folder, with the usual
  // permissions of a new file (CreateUniqueFile's naming). False, with the system's reason in
  // *reason, when it cannot; any file staged before is discarded first.
  bool Create(std::u16string_view folder, std::u16string_view prefix, std::u16string_view suffix,
              std::u16string* reason);

  // The staged file's path; empty when there is none.
  const std::u16string& Path() const { return m_path; }

  // Puts the file in place of to (PublishFile). On success it is no longer staged.
  bool Publish(std::u16string_view to, std::u16string* reason);

  // Removes the staged file, if any. On POSIX this goes through a handle on its folder held since
  // Create, so the file goes even when the folder was renamed or moved meanwhile.
  void Discard();

 private:
  void Forget();

  std::u16string m_path;
  std::u16string m_name;        // the last component of m_path
  std::intptr_t m_folder = -1;  // the system's handle on the folder, where it keeps one
};

}  // namespace platform

#endif  // FERROBOX_PLATFORM_STAGED_FILE_H_
