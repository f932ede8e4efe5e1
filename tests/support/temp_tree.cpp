// Temporary trees for tests, made with std::filesystem (test code only).
// Paths cross into std::filesystem as UTF-8 on both systems (a narrow
// std::filesystem path on Windows would use the ANSI code page).
#include "tests/support/temp_tree.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace korvane::testing {
namespace {

fs::path PathOf(const std::string& utf8) {
  return fs::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string Utf8(const std::u8string& text) { return std::string(text.begin(), text.end()); }

}  // namespace

TempTree::TempTree() {
  std::random_device seed;
  std::mt19937_64 random(seed());
  const fs::path base = fs::temp_directory_path();
  for (int attempt = 0; attempt < 100; ++attempt) {
    const fs::path candidate = base / ("korvane-test-" + std::to_string(random() % 1000000000));
    if (fs::create_directory(candidate)) {
      root_ = Utf8(candidate.u8string()) + static_cast<char>(fs::path::preferred_separator);
      return;
    }
  }
  throw std::runtime_error("no temporary folder could be made");
}

TempTree::~TempTree() {
  std::error_code ec;
  // Give write bits back first so that read-only items can go too.
  for (auto it = fs::recursive_directory_iterator(PathOf(root_), ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (!it->is_symlink()) {
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }
  }
  fs::remove_all(PathOf(root_), ec);
}

void TempTree::File(const std::string& rel, const std::string& content) const {
  const fs::path p = PathOf(Path(rel));
  fs::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary);
  out << content;
}

void TempTree::Folder(const std::string& rel) const { fs::create_directories(PathOf(Path(rel))); }

void TempTree::Link(const std::string& rel, const std::string& target) const {
  const fs::path p = PathOf(Path(rel));
  fs::create_directories(p.parent_path());
  fs::create_symlink(PathOf(target), p);
}

bool TempTree::Exists(const std::string& rel) const {
  std::error_code ec;
  return fs::symlink_status(PathOf(Path(rel)), ec).type() != fs::file_type::not_found && !ec;
}

std::string TempTree::Read(const std::string& rel) const { return ReadFile(Path(rel)); }

std::vector<std::string> TempTree::List(const std::string& rel) const {
  std::vector<std::string> out;
  const fs::path base = PathOf(root_);
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(PathOf(Path(rel)), ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    // Lexically: fs::relative would resolve a link into its target's name.
    std::string name = Utf8(it->path().lexically_relative(base).generic_u8string());
    if (it->is_directory() && !it->is_symlink()) name += "/";
    // The mark that every completed run leaves in its output root: the
    // tests that look for it ask Exists.
    if (it->path().filename() == ".korvane-mirror") continue;
    out.push_back(name);
  }
  std::sort(out.begin(), out.end());
  return out;
}

void WriteFile(const std::string& path, const std::string& content) {
  std::ofstream out(PathOf(path), std::ios::binary);
  out << content;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(PathOf(path), std::ios::binary);
  if (!in) return "<missing>";
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

}  // namespace korvane::testing
