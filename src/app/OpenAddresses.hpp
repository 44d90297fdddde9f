#pragma once

// Which addresses handed over by the desktop (a second launch, a link opened
// from another application) open in tabs.

#include "foundation/WebAddress.hpp"

#include <cstddef>
#include <string>
#include <vector>

namespace norvale {

// Web addresses (http or https, a host, no user name or password; any port
// and length) and plain local files (no host but "localhost", no user name,
// password or port, an absolute path, at most kMaximumAddressLength
// characters); every other text is dropped. Keeps the
// order given.
std::vector<WebAddress> acceptedOpenAddresses(const std::vector<std::string>& addresses);

}  // namespace norvale
