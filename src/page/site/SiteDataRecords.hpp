#pragma once

// Which website data records belong to a site when its data is cleared. The
// store names a record by a domain, normally the site's registrable one.

#include <string_view>

namespace norvale {

// True when the record's name is the host itself or one of its parent
// domains: for a.b.c, the records a.b.c and b.c. Never a subdomain, never a
// name that only ends the host's text without a dot before it, never an empty
// name. Exact and case-sensitive, as the store spells its names.
bool siteDataRecordBelongsTo(std::string_view recordName, std::string_view host);

}  // namespace norvale
