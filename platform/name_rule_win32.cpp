// Windows: every volume compares names as the system does, ignoring case.
#include "platform/name_rule.h"

namespace korvane {

NameRule NameRuleOf(const std::string&) { return NameRule(); }

}  // namespace korvane
