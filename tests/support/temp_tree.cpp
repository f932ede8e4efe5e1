// Temporary trees for tests, made with std::filesystem (test code only).
#include "tests/support/temp_tree.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace korvane::testing {

TempTree::TempTree() {
  std::string pattern = (fs::temp_directory_path() / "korvane-test-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  root_ = pattern + "/";
}

TempTree::~TempTree() {
  std::error_code ec;
  // Give write bits back first so that read-only items can go too.
  for (auto it = fs::recursive_directory_iterator(root_, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (!it->is_symlink()) {
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }
  }
  fs::remove_all(root_, ec);
}

void TempTree::File(const std::string& rel, const std::string& content) const {
  const fs::path p = Path(rel);
  fs::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary);
  out << content;
}

void TempTree::Folder(const std::string& rel) const { fs::create_directories(Path(rel)); }

void TempTree::Link(const std::string& rel, const std::string& target) const {
  const fs::path p = Path(rel);
  fs::create_directories(p.parent_path());
  fs::create_symlink(target, p);
}

bool TempTree::Exists(const std::string& rel) const {
  std::error_code ec;
  return fs::symlink_status(Path(rel), ec).type() != fs::file_type::not_found && !ec;
}

std::string TempTree::Read(const std::string& rel) const { return ReadFile(Path(rel)); }

std::vector<std::string> TempTree::List(const std::string& rel) const {
  std::vector<std::string> out;
  const fs::path base = root_;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(Path(rel), ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    // Lexically: fs::relative would resolve a link into its target's name.
    std::string name = it->path().lexically_relative(base).string();
    if (it->is_directory() && !it->is_symlink()) name += "/";
    out.push_back(name);
  }
  std::sort(out.begin(), out.end());
  return out;
}

void WriteFile(const std::string& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary);
  out << content;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "<missing>";
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

}  // namespace korvane::testing
