// How the file system that holds a folder compares names, learnt from the
// file system itself: the rule that a run's lookups, counterparts and
// collisions in its output follow.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace korvane {

// A rule that decides whether two names denote the same item, with a hash
// key consistent with it: whenever Same(a, b) holds, Key(a) == Key(b).
// Equal keys do not promise equal names; an index confirms with Same.
class NameRule {
 public:
  // The platform's own rule (SameFileName, platform/name_compare.h): exact
  // on Linux, the file system's comparison ignoring case on Windows.
  NameRule() = default;
  // Names are one when their Unicode simple case foldings (CaseFolded,
  // platform/case_fold.h) are one: "Song"/"song", "Ä"/"ä", "σ"/"ς"; not
  // "ß"/"SS", and not a precomposed character and its decomposed form.
  static NameRule FoldingCase() { return NameRule(Kind::kFoldCase); }

  // True when names that differ in case only are one name.
  bool IgnoresCase() const;
  bool Same(std::string_view a, std::string_view b) const;
  std::string Key(std::string_view name) const;
  std::size_t Hash(std::string_view name) const;

  bool operator==(const NameRule&) const = default;

 private:
  enum class Kind : std::uint8_t { kPlatform, kFoldCase };
  explicit NameRule(Kind kind) : kind_(kind) {}
  Kind kind_ = Kind::kPlatform;
};

// The rule of the file system that holds the folder `folder` (which must
// exist). Windows: the platform's rule for every volume. Linux: FoldingCase
// for a file system that ignores case by its type (vfat, msdos, exfat,
// ntfs3, cifs, smb2/smb3, a FUSE file system whose subtype names FAT or
// exFAT) or by the folder's case-folding flag (ext4 and f2fs folders made
// with casefold); for any other FUSE file system (exfat-fuse and ntfs-3g
// both show "fuseblk" alone) by a probe: a file of a name nobody can
// foresee (TemporarySibling) is made in `folder`, looked up in capitals and
// removed. Every other file system, and a probe that cannot make its file
// (a read-only folder), gives the platform's rule: exact.
NameRule NameRuleOf(const std::string& folder);

}  // namespace korvane
