#pragma once

#include <webkit/webkit.h>

#include <set>
#include <string>

namespace norvale::test {

// The identifiers of the rule lists a content-rule store holds, waiting on
// the main loop for the answer.
std::set<std::string> storedRuleListIdentifiers(WebKitUserContentFilterStore* store);

}  // namespace norvale::test
