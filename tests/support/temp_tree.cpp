/*
 * Builds throwaway folder trees for tests and converts names between UTF-8 text and native paths.
 * The constructor claims a fresh root, Write and Folder add to it, and the destructor unlocks and
 * deletes it.
 */
#include "tests/support/temp_tree.h"

#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

#include "platform/text.h"

namespace test_support {

namespace fs = std::filesystem;

fs::path Utf8Path(const std::string& name) { return fs::path(std::u8string(name.begin(), name.end())); }

std::string Utf8(const fs::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

TempTree::TempTree() {
  // create_directory reports whether it made the folder, so a name another process took is
  // never shared.
  std::random_device seed;
  std::mt19937_64 random(seed());
  for (int attempt = 0; attempt < 100; ++attempt) {
    const fs::path candidate =
        fs::temp_directory_path() / ("ferrobox-test-" + std::to_string(random() % 1000000000));
    if (fs::create_directory(candidate)) {
      m_root = candidate;
      return;
    }
  }
  throw std::runtime_error("no temporary folder could be made");
}

TempTree::~TempTree() {
  // The error_code overloads keep a failed cleanup from throwing out of the destructor.
  std::error_code ignored;
  fs::permissions(m_root, fs::perms::owner_all, fs::perm_options::add, ignored);
  // A folder is unlocked before the increment that descends into it, so closed subfolders are
  // reached too.
  for (auto it = fs::recursive_directory_iterator(m_root, ignored);
       it != fs::recursive_directory_iterator(); it.increment(ignored)) {
    // Changing permissions follows links, so a link is skipped lest its target outside the tree be
    // altered.
    if (!it->is_symlink(ignored)) {
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
  }
  fs::remove_all(m_root, ignored);
}

std::u16string TempTree::Text(const std::string& relative) const {
  // Joining an empty name would leave a trailing separator on the root.
  const fs::path path = relative.empty() ? m_root : m_root / Utf8Path(relative);
  const std::u8string utf8 = path.u8string();
  return platform::Utf8ToUtf16(std::string(utf8.begin(), utf8.end()));
}

fs::path TempTree::Write(const std::string& relative, const std::string& content) const {
  const fs::path path = m_root / Utf8Path(relative);
  fs::create_directories(path.parent_path());
  // Binary mode keeps a newline as one byte on Windows. The temporary stream closes at the end of
  // this statement, so the file is complete on return.
  std::ofstream(path, std::ios::binary) << content;
  return path;
}

fs::path TempTree::Folder(const std::string& relative) const {
  const fs::path path = m_root / Utf8Path(relative);
  fs::create_directories(path);
  return path;
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace test_support
