// The rule that decides whether two names denote the same file or folder; it
// stands behind every lookup in an entry list or a folder list.
//
// Windows compares names as its file systems do: unit by unit, ignoring case
// by the system's simple upper-case table, with no linguistic folding ("ß" is
// not "SS", which NTFS keeps apart). Linux file names are case-sensitive, so
// there the rule is exact,
// byte for byte: an output folder "rock" is not the input folder "Rock" (were
// it treated as one, "Rock" would never be created and every copy into it
// would fail). This difference between the platforms is deliberate.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace korvane {

// True when `a` and `b` name the same item under the platform's rule.
bool SameFileName(std::string_view a, std::string_view b);

// A key for hash indexes, consistent with SameFileName: whenever
// SameFileName(a, b) holds, FileNameKey(a) == FileNameKey(b). Equal keys do
// not promise equal names; an index confirms candidates with SameFileName.
std::string FileNameKey(std::string_view name);

// A hash of FileNameKey(name), without making the key where the rule is
// exact.
std::size_t FileNameHash(std::string_view name);

// True where the rule ignores case (Windows).
bool FileNamesIgnoreCase();

}  // namespace korvane
