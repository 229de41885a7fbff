// A temporary folder tree for tests, removed with the object.
#ifndef FERROBOX_TESTS_SUPPORT_TEMP_TREE_H_
#define FERROBOX_TESTS_SUPPORT_TEMP_TREE_H_

#include <filesystem>
#include <string>

namespace test_support {

// A UTF-8 name as a path on any system (a narrow string is read in the ANSI code page on Windows).
std::filesystem::path Utf8Path(const std::string& name);

// A path as UTF-8 text on any system.
std::string Utf8(const std::filesystem::path& path);

class TempTree {
 public:
  // Creates a new, empty folder of its own under the system's temporary folder; throws when none
  // can be made.
  TempTree();
  // Removes the tree, first giving back whatever permissions a test took away.
  ~TempTree();
  TempTree(const TempTree&) = delete;
  TempTree& operator=(const TempTree&) = delete;

  const std::filesystem::path& Root() const { return m_root; }

  // The root, or a path below it, as the product's UTF-16 text.
  std::u16string Text(const std::string& relative = "") const;

  // Writes a file (creating its folders) below the root; relative is UTF-8 and uses '/'.
  std::filesystem::path Write(const std::string& relative, const std::string& content) const;

  // Creates a folder (and its parents) below the root.
  std::filesystem::path Folder(const std::string& relative) const;

 private:
  std::filesystem::path m_root;
};

// The whole content of a file; empty when it cannot be read.
std::string ReadFile(const std::filesystem::path& path);

}  // namespace test_support

#endif  // FERROBOX_TESTS_SUPPORT_TEMP_TREE_H_
