#include "page/linktools/LinkCleaning.hpp"

#include "foundation/GObjectHolder.hpp"
#include "foundation/UnicodeText.hpp"
#include "foundation/WebAddress.hpp"

#include <glib.h>

#include <array>
#include <optional>
#include <unordered_set>
#include <vector>

namespace norvale {

namespace {

const std::unordered_set<std::string>& trackingNames() {
    static const std::unordered_set<std::string> names = [] {
        std::unordered_set<std::string> lowered;
        for (const char* name :
             {"fbclid",      "gclid",         "dclid",   "gbraid",  "wbraid",      "msclkid", "yclid",
              "twclid",      "ttclid",        "igshid",  "igsh",    "mibextid",    "mc_cid",  "mc_eid",
              "vero_id",     "vero_conv",     "_hsenc",  "_hsmi",   "hsa_cam",     "hsa_grp", "hsa_ad",
              "oly_anon_id", "oly_enc_id",    "ref_src", "ref_url", "s_kwcid",     "trk",     "trkCampaign",
              "sc_campaign", "sc_channel",    "spm",     "scm",     "pk_campaign", "pk_kwd",  "pk_source",
              "pk_medium",   "piwik_campaign"})
            lowered.insert(lowercased(name));
        return lowered;
    }();
    return names;
}

constexpr std::array<std::string_view, 4> kTrackingPrefixes = {"utm_", "at_custom_", "ga_", "mtm_"};

// An address cut around its query, as written: everything before the "?",
// the query items, and the fragment with its "#" (RFC 3986: the query is
// what lies between the first "?" and the first "#" after it).
struct SplitAddress {
    std::string_view beforeQuery;
    std::vector<std::string_view> items;
    std::string_view fragment;
};

// None when the address does not parse or has no query items.
std::optional<SplitAddress> splitAtQuery(std::string_view address) {
    if (!WebAddress::parse(address)) return std::nullopt;
    const std::size_t hash = address.find('#');
    const std::size_t question = address.find('?');
    if (question == std::string_view::npos || question > hash) return std::nullopt;
    const std::size_t queryEnd = hash == std::string_view::npos ? address.size() : hash;
    const std::string_view query = address.substr(question + 1, queryEnd - question - 1);
    if (query.empty()) return std::nullopt;

    SplitAddress split{address.substr(0, question), {}, address.substr(queryEnd)};
    for (std::size_t start = 0;;) {
        const std::size_t amp = query.find('&', start);
        split.items.push_back(query.substr(start, amp == std::string_view::npos ? amp : amp - start));
        if (amp == std::string_view::npos) break;
        start = amp + 1;
    }
    return split;
}

// The item's name decoded; a name whose escapes do not decode is taken as
// written (it then holds a "%", which no tracking name has).
bool isTrackingItem(std::string_view item) {
    const std::string name(item.substr(0, item.find('=')));
    GMallocHolder<char> decoded(g_uri_unescape_segment(name.data(), name.data() + name.size(), nullptr));
    return isTrackingParameter(decoded.get() ? std::string_view(decoded.get()) : std::string_view(name));
}

}  // namespace

bool isTrackingParameter(std::string_view name) {
    const std::string lowered = lowercased(name);
    if (trackingNames().contains(lowered)) return true;
    for (const std::string_view prefix : kTrackingPrefixes)
        if (lowered.starts_with(prefix)) return true;
    return false;
}

std::string cleanedLinkURL(std::string_view address) {
    const auto split = splitAtQuery(address);
    if (!split) return std::string(address);

    std::vector<std::string_view> kept;
    for (const std::string_view item : split->items)
        if (!isTrackingItem(item)) kept.push_back(item);
    if (kept.size() == split->items.size()) return std::string(address);

    std::string query;
    for (std::size_t i = 0; i < kept.size(); ++i) {
        if (i > 0) query += '&';
        query += kept[i];
    }
    std::string cleaned(split->beforeQuery);
    // Only empty items left ("?utm_source=a&") make no query either.
    if (query.find_first_not_of('&') != std::string::npos) cleaned += "?" + query;
    cleaned += split->fragment;
    if (!WebAddress::parse(cleaned)) return std::string(address);
    return cleaned;
}

int trackingParameterCount(std::string_view address) {
    const auto split = splitAtQuery(address);
    if (!split) return 0;
    int count = 0;
    for (const std::string_view item : split->items) count += isTrackingItem(item) ? 1 : 0;
    return count;
}

}  // namespace norvale
