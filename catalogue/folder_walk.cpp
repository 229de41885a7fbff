/*
 * Walks the folder once and queues a finished row for each entry, while another thread may drain
 * the queue through Take. The mutex guards the queue and the over flag; the stop flag and the
 * running count are atomics. Omissions and name issues are filled without a lock, and setting the
 * over flag last, under the mutex, publishes them to whoever sees it there.
 */
#include "catalogue/folder_walk.h"

#include <system_error>
#include <utility>

#include "catalogue/file_texts.h"
#include "catalogue/recursive_find.h"
#include "platform/process.h"

namespace catalogue {

namespace {

constexpr char16_t kWalkPattern[] = u"*.*";

}  // namespace

FolderWalk::FolderWalk(platform::FileEnumerator& enumerator, std::u16string folder, int rowLimit)
    : m_enumerator(enumerator), m_folder(std::move(folder)), m_rowLimit(rowLimit) {}

// Joining keeps the members alive until the thread has finished with them. An enumerator call in
// progress has to return first.
FolderWalk::~FolderWalk() {
  Stop();
  if (m_thread.joinable()) m_thread.join();
}

void FolderWalk::Start() {
  try {
    m_thread = std::thread([this] { Walk(); });
  } catch (const std::system_error&) {
    Walk();  // slower to show, but the list is still right
  }
}

void FolderWalk::Run() { Walk(); }

void FolderWalk::Stop() { m_stop.store(true, std::memory_order_relaxed); }

bool FolderWalk::Over() const {
  std::lock_guard lock(m_mutex);
  return m_over;
}

bool FolderWalk::Take(std::vector<WalkedFile>* files, std::size_t max) {
  std::lock_guard lock(m_mutex);
  for (; max > 0 && !m_ready.empty(); --max) {
    files->push_back(std::move(m_ready.front()));
    m_ready.pop_front();
  }
  // Both conditions are needed: the walk can end with rows still queued, and an empty queue can
  // merely mean a slow folder.
  return m_over && m_ready.empty();
}

void FolderWalk::Walk() {
  const StartingTicks ticks(m_folder);
  const auto& problems = ticks.IgnoreProblems();
  m_omissions.ignoreProblems = static_cast<int>(problems.size());
  if (!problems.empty()) m_omissions.firstIgnoreLine = problems.front().line;
  m_omissions.ignoreLines = problems;

  CRecursiveFind find(m_enumerator);
  FileNameList walked;
  find.SetSkipHandler([this, &walked](const std::u16string& name, SkipReason reason) {
    // The size of walked at this moment places the omission between the rows listed before and
    // after it.
    m_omissions.skipped.push_back({name, reason, walked.size()});
    switch (reason) {
      case SkipReason::kNameTooLong:
        ++m_omissions.tooLong;
        break;
      case SkipReason::kBackslashInName:
        ++m_omissions.backslash;
        break;
      case SkipReason::kFolderCycle:
        ++m_omissions.revisited;
        break;
    }
  });
  find.Begin(m_folder, kWalkPattern);

  FoundFile found;
  while (find.Next(&found)) {
    if (m_stop.load(std::memory_order_relaxed)) {
      m_omissions.abandoned = true;
      break;
    }
    // Tested only once a further entry has been found, so a folder with exactly m_rowLimit entries
    // is not reported as cut short.
    if (walked.size() == std::size_t(m_rowLimit)) {
      m_omissions.rowLimit = true;
      break;
    }
    // A second copy of the name stays here because Take may move the row away long before the name
    // check at the end.
    walked.emplace_back(found.cFileName);
    WalkedFile file{walked.back(),
                    SizeText(found),
                    DateText(found),
                    FileSize(found),
                    std::uint64_t{found.ftLastWriteTime.dwHighDateTime} << 32 |
                        found.ftLastWriteTime.dwLowDateTime,
                    ticks.For(found),
                    find.CurrentId(),
                    (found.dwFileAttributes & platform::kAttributeDirectory) != 0,
                    find.FolderError()};
    // Handed over at once, so that the rows before a folder slow to read are shown meanwhile.
    {
      std::lock_guard lock(m_mutex);
      m_ready.push_back(std::move(file));
    }
    m_found.fetch_add(1, std::memory_order_relaxed);
  }
  m_omissions.walkFailure = find.Failure();
  m_windowsNameIssues = FindWindowsNameIssues(walked);
  // Everything read after the end must be written above this lock, since taking the same mutex is
  // what makes it visible to the reader.
  std::lock_guard lock(m_mutex);
  m_over = true;
}

}  // namespace catalogue
