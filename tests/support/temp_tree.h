// A temporary folder tree for tests, removed with the object.
#ifndef FERROBOX_TESTS_SUPPORT_TEMP_TREE_H_
#define FERROBOX_TESTS_SUPPORT_TEMP_TREE_H_

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

class TempTree {
 public:
  TempTree() {
    std::string templ = (std::filesystem::temp_directory_path() / "ferrobox-test-XXXXXX").string();
    m_root = mkdtemp(templ.data());
  }
  ~TempTree() {
    std::error_code ignored;
    std::filesystem::permissions(m_root, std::filesystem::perms::owner_all, ignored);
    for (auto& entry : std::filesystem::recursive_directory_iterator(m_root, ignored)) {
      std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, ignored);
    }
    std::filesystem::remove_all(m_root, ignored);
  }
  TempTree(const TempTree&) = delete;
  TempTree& operator=(const TempTree&) = delete;

  const std::filesystem::path& Root() const { return m_root; }

  // Writes a file (creating its folders) below the root; relative uses '/'.
  std::filesystem::path Write(const std::string& relative, const std::string& content) const {
    const std::filesystem::path path = m_root / relative;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }

  std::filesystem::path Folder(const std::string& relative) const {
    const std::filesystem::path path = m_root / relative;
    std::filesystem::create_directories(path);
    return path;
  }

 private:
  std::filesystem::path m_root;
};

inline std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

#endif  // FERROBOX_TESTS_SUPPORT_TEMP_TREE_H_
