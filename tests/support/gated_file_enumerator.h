// An enumerator that passes every request on to another one, but holds each folder's opening at a
// gate while the test keeps it shut, and notes the threads that enumerate: a test can stop a walk
// in mid-course, and see where it runs.
#ifndef FERROBOX_TESTS_SUPPORT_GATED_FILE_ENUMERATOR_H_
#define FERROBOX_TESTS_SUPPORT_GATED_FILE_ENUMERATOR_H_

#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "platform/find_file.h"

namespace test_support {

class GatedFileEnumerator : public platform::FileEnumerator {
 public:
  explicit GatedFileEnumerator(platform::FileEnumerator& inner = platform::SystemFileEnumerator());

  // While shut, every folder opening waits at the gate (10 s at most). Open at first.
  void Shut();
  void Open();
  // Shuts the gate once count more folders have been opened.
  void ShutAfter(int count);
  // Whether an opening waits at the gate now.
  bool Waiting() const;
  // The threads that asked anything so far.
  std::set<std::thread::id> Threads() const;

  bool FindNext(platform::FindHandle handle, platform::FindData* data, int* error) override;
  bool GetFolderId(platform::FindHandle handle, platform::FileId* id) override;
  bool GetEntryId(platform::FindHandle handle, platform::FileId* id) override {
    return m_inner.GetEntryId(handle, id);
  }

 private:
  platform::FindHandle OpenFind(const std::u16string& searchPath, platform::FindData* data,
                                int* error) override;
  void CloseFind(platform::FindHandle handle) override;
  void Note();

  platform::FileEnumerator& m_inner;
  mutable std::mutex m_mutex;
  std::condition_variable m_opened;
  bool m_shut = false;
  int m_passes = -1;  // openings left before the gate shuts; -1: no such count
  int m_waiting = 0;
  std::set<std::thread::id> m_threads;
  std::map<platform::FindHandle, platform::UniqueFindHandle> m_handles;
};

}  // namespace test_support

#endif  // FERROBOX_TESTS_SUPPORT_GATED_FILE_ENUMERATOR_H_
