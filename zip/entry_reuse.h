// EntryReuse: taking entries from an earlier package (ZipWriterOptions::reuseFrom) as they are,
// instead of encoding their files again. It names the writer's settings in the marker that every
// entry's settings field carries (settings_field.h): equal markers promise that equal content was
// encoded into equal bytes, so a taken entry gives the bytes a fresh one would. Anything doubtful
// means encoding afresh; only a package that changes between the check and the copy fails.
// Made and destroyed by the writer on the caller's thread; see each call for its thread.
#ifndef FERROBOX_ZIP_ENTRY_REUSE_H_
#define FERROBOX_ZIP_ENTRY_REUSE_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/file_io.h"
#include "platform/sha256.h"
#include "zip/earlier_package.h"
#include "zip/encoding_job.h"
#include "zip/zip_buffer_pool.h"
#include "zip/zip_container.h"

namespace zip {

// An earlier entry up to this size may be taken: its check reads the file whole, and encoding it
// afresh when the check fails reads it whole too (in pieces, as a fresh pack would).
inline constexpr std::uint64_t kReuseLimit = 64u << 20;
// From this size, a file's check is shared between workers (Take).
inline constexpr std::size_t kSharedCheck = 4u << 20;

class EntryReuse {
 public:
  // The settings of a writer that deflates whole files up to wholeFileLimit and larger ones in
  // pieces of pieceSize, and the earlier package at earlier (none when location is empty; a
  // package that cannot be trusted lends nothing, silently). written: the stamp of the archive,
  // made before, when known (see EarlierPackage::MayCopyUnchecked).
  EntryReuse(std::uint64_t wholeFileLimit, std::size_t pieceSize,
             const platform::FileLocation* earlier, const platform::FileStamp* written = nullptr);

  // The settings field's marker for this writer's entries (a local header holds it alone).
  const std::string& Marker() const { return m_marker; }

  // Caller thread. The earlier entry that may hold this whole entry's data: same name, size, time
  // and store rule, and size within kReuseLimit. Its content is proved equal later, by Take.
  const EarlierEntry* Find(const Entry& entry, std::uint64_t size) const;

  // Worker thread, with the job's source open. Takes job.earlier's data when the source has the
  // CRC-32 stored for it and, with that data, gives the digest of its settings field. It sets the
  // job's results as an encoding would (reused set), and false leaves the source to be read
  // afresh. hash and scratch are the worker's own. With post, a large file's data is hashed, and
  // its content observed, on other workers while this one reads and hashes the content.
  bool Take(Job& job, platform::ReadableFile& source, platform::Sha256& hash,
            std::vector<std::uint8_t>& scratch, BufferPool& pool,
            const std::function<void(std::function<void()>)>& post = {}) const;

  // Caller thread. Copies a taken entry's data into container, checked once more as it goes: the
  // package might have been changed since Take. False when the container failed (see its
  // Error()) or the package changed or could not be read.
  bool Copy(const Job& job, ZipContainer& container);

  // Whether taken data larger than one piece may go by CopyUnchecked, on any thread, instead of
  // Copy; Unchanged must then be asked once all of it has been copied.
  bool CopiesUnchecked() const { return m_unchecked; }
  // Copies the data of a taken entry found at from (Job::earlierData.offset) into the range of
  // container that Reserve left at at, in the kernel where it can. Any thread. false when the
  // package ended early or could not be read (*readFailed) or the archive could not be written.
  bool CopyUnchecked(std::uint64_t from, std::size_t size, ZipContainer& container,
                     std::uint64_t at, int* error, bool* readFailed) const;
  // Caller thread, once the copies have ended: false when the package may have been written since
  // it was opened, and so since its data was checked.
  bool Unchanged() const { return m_earlier.Unchanged(); }

  // Caller thread, once the workers have ended: lets go of the earlier package, so that the
  // caller may replace it.
  void Release() { m_earlier = EarlierPackage(); }

 private:
  bool TakeShared(Job& job, platform::ReadableFile& source, platform::Sha256& hash,
                  BufferPool& pool, const std::function<void(std::function<void()>)>& post) const;
  void Taken(Job& job, const CheckedData& data, std::uint32_t crc) const;
  static void KeepSmallData(Job& job, const std::uint8_t* scratch, BufferPool& pool);

  const std::string m_marker;
  EarlierPackage m_earlier;  // read by the workers; released once they have ended
  bool m_unchecked = false;
  std::vector<std::uint8_t> m_copyScratch;  // caller thread only
};

}  // namespace zip

#endif  // FERROBOX_ZIP_ENTRY_REUSE_H_
