/*
 * Puts a gate in front of another enumerator: an opening records its thread, waits while the gate
 * is shut, and only then reaches the inner enumerator. The caller gets the inner handle's raw
 * value, which is also its key in the map, so later reads pass straight through. One mutex guards
 * the gate, the threads and the map, but is not held during inner calls.
 */
#include "tests/support/gated_file_enumerator.h"

#include <chrono>

namespace test_support {

GatedFileEnumerator::GatedFileEnumerator(platform::FileEnumerator& inner) : m_inner(inner) {}

void GatedFileEnumerator::Shut() {
  std::lock_guard lock(m_mutex);
  m_shut = true;
}

void GatedFileEnumerator::ShutAfter(int count) {
  std::lock_guard lock(m_mutex);
  m_passes = count;
}

void GatedFileEnumerator::Open() {
  {
    std::lock_guard lock(m_mutex);
    m_shut = false;
    m_passes = -1;
  }
  m_opened.notify_all();
}

bool GatedFileEnumerator::Waiting() const {
  std::lock_guard lock(m_mutex);
  return m_waiting > 0;
}

std::set<std::thread::id> GatedFileEnumerator::Threads() const {
  std::lock_guard lock(m_mutex);
  return m_threads;
}

void GatedFileEnumerator::Note() {
  std::lock_guard lock(m_mutex);
  m_threads.insert(std::this_thread::get_id());
}

platform::FindHandle GatedFileEnumerator::OpenFind(const std::u16string& searchPath,
                                                   platform::FindData* data, int* error) {
  {
    std::unique_lock lock(m_mutex);
    m_threads.insert(std::this_thread::get_id());
    // After ShutAfter(2) two openings pass as the count goes 2, 1, 0; the third finds 0, shuts the
    // gate and waits itself. The count is then -1, which switches it off.
    if (m_passes >= 0 && m_passes-- == 0) m_shut = true;
    // With the gate open, the wait below returns without releasing the lock, so Waiting() sees
    // only openings that are really held.
    ++m_waiting;
    // A walk on the test's own thread would wait for ever: the gate gives way, and the test sees
    // the thread.
    m_opened.wait_for(lock, std::chrono::seconds(10), [this] { return !m_shut; });
    --m_waiting;
  }
  platform::UniqueFindHandle handle = m_inner.FindFirst(searchPath, data, error);
  const platform::FindHandle token = handle.Get();
  if (handle) {
    std::lock_guard lock(m_mutex);
    m_handles.emplace(token, std::move(handle));
  }
  return token;
}

void GatedFileEnumerator::CloseFind(platform::FindHandle handle) {
  // Declared outside the locked block so that the handle is destroyed after the mutex is released.
  platform::UniqueFindHandle closing;
  {
    std::lock_guard lock(m_mutex);
    const auto found = m_handles.find(handle);
    if (found == m_handles.end()) return;
    closing = std::move(found->second);
    m_handles.erase(found);
  }
}

bool GatedFileEnumerator::FindNext(platform::FindHandle handle, platform::FindData* data,
                                   int* error) {
  Note();
  return m_inner.FindNext(handle, data, error);
}

bool GatedFileEnumerator::GetFolderId(platform::FindHandle handle, platform::FileId* id) {
  Note();
  return m_inner.GetFolderId(handle, id);
}

}  // namespace test_support
