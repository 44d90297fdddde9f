#pragma once

// Clean link copy: the query items that only serve to track the person are
// dropped from a link before it goes to the clipboard. Pure functions, any
// thread.

#include <string>
#include <string_view>

namespace norvale {

// Whether a query item of this name (percent-decoded) is a tracking code:
// one of a fixed list of names, in any letter case, or a name that starts
// with "utm_", "at_custom_", "ga_" or "mtm_".
bool isTrackingParameter(std::string_view name);

// The address without its tracking query items. The items that stay keep
// their text, order and duplicates exactly; scheme, host, path and fragment
// are untouched; when no item stays, the "?" goes too. The address comes back
// as given when it does not parse or has nothing to drop.
std::string cleanedLinkURL(std::string_view address);

// How many query items cleanedLinkURL drops from the address.
int trackingParameterCount(std::string_view address);

}  // namespace norvale
