// A real folder tree made for one test and removed after it.
#pragma once

#include <string>
#include <vector>

namespace korvane::testing {

class TempTree {
 public:
  TempTree();
  ~TempTree();
  TempTree(const TempTree&) = delete;
  TempTree& operator=(const TempTree&) = delete;

  // The tree's folder, ending in the platform's separator ("/" or "\").
  // Texts are UTF-8 on both systems.
  const std::string& root() const { return root_; }
  // root() + rel; `rel` may separate its names with "/" on both systems.
  std::string Path(const std::string& rel) const { return root_ + rel; }

  // Creates a file (and the folders on its way) holding `content`.
  void File(const std::string& rel, const std::string& content = "x") const;
  // Creates a folder and the folders on its way.
  void Folder(const std::string& rel) const;
  // Creates a symbolic link at `rel` pointing to `target` (taken literally).
  void Link(const std::string& rel, const std::string& target) const;
  bool Exists(const std::string& rel) const;
  std::string Read(const std::string& rel) const;
  // Every path below `rel` (relative to the root, names separated and folders
  // ending in "/" on both systems), sorted, links not followed.
  std::vector<std::string> List(const std::string& rel = "") const;

 private:
  std::string root_;
};

// Writes `content` to the file at the absolute `path` (its folder must exist).
void WriteFile(const std::string& path, const std::string& content);

// The content of a file, or "<missing>".
std::string ReadFile(const std::string& path);

}  // namespace korvane::testing
