// The name rules, the same on every system (see the header).
#include "platform/name_rule.h"

#include <functional>

#include "platform/case_fold.h"
#include "platform/name_compare.h"

namespace korvane {

// A default rule also ignores case where the platform's does, so the kind alone does not decide.
bool NameRule::IgnoresCase() const { return kind_ == Kind::kFoldCase || FileNamesIgnoreCase(); }

bool NameRule::Same(std::string_view a, std::string_view b) const {
  if (kind_ == Kind::kPlatform) return SameFileName(a, b);
  // Names equal byte for byte return here without the cost of two foldings.
  return a == b || CaseFolded(a) == CaseFolded(b);
}

std::string NameRule::Key(std::string_view name) const {
  return kind_ == Kind::kPlatform ? FileNameKey(name) : CaseFolded(name);
}

std::size_t NameRule::Hash(std::string_view name) const {
  // Hashes the same text that Key returns, so names one under Same hash alike.
  return kind_ == Kind::kPlatform ? FileNameHash(name) : std::hash<std::string>{}(CaseFolded(name));
}

}  // namespace korvane
