/*
 * Compares a record name with a host by whole labels from the right.
 */
#include "page/site/SiteDataRecords.hpp"

namespace norvale {

bool siteDataRecordBelongsTo(std::string_view recordName, std::string_view host) {
    if (recordName.empty()) return false;
    if (recordName == host) return true;
    if (host.size() <= recordName.size() + 1) return false;
    // Host a.b.c with record b.c gives 5 - 3 - 1 = 1.
    const std::size_t dot = host.size() - recordName.size() - 1;
    return host[dot] == '.' && host.substr(dot + 1) == recordName;
}

}  // namespace norvale
