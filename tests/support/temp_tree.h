// A temporary folder tree for tests, removed with the object.
#ifndef FERROBOX_TESTS_SUPPORT_TEMP_TREE_H_
#define FERROBOX_TESTS_SUPPORT_TEMP_TREE_H_

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

// A UTF-8 name as a path on any system (a narrow string would be read in the ANSI code page on
// Windows).
inline std::filesystem::path Utf8Path(const std::string& name) {
  return std::filesystem::path(std::u8string(name.begin(), name.end()));
}

// A path as UTF-8 text on any system.
inline std::string Utf8(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

class TempTree {
 public:
  TempTree() {
    static constexpr char kAlphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device random;
    for (int attempt = 0; attempt < 100 && m_root.empty(); ++attempt) {
      std::string name = "ferrobox-test-";
      for (int i = 0; i < 8; ++i) name += kAlphabet[random() % (sizeof kAlphabet - 1)];
      // A folder that did not exist before is ours alone.
      const std::filesystem::path candidate = std::filesystem::temp_directory_path() / name;
      if (std::filesystem::create_directory(candidate)) m_root = candidate;
    }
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

  // Writes a file (creating its folders) below the root; relative is UTF-8 and uses '/'.
  std::filesystem::path Write(const std::string& relative, const std::string& content) const {
    const std::filesystem::path path = m_root / Utf8Path(relative);
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }

  std::filesystem::path Folder(const std::string& relative) const {
    const std::filesystem::path path = m_root / Utf8Path(relative);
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
