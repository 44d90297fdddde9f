#pragma once

// How the page in a tab reached the browser, and what its media is doing, as
// the interface shows them. Plain values; any thread.

#include "foundation/WebAddress.hpp"

#include <optional>
#include <string>

namespace norvale {

enum class PageSecurity { unknown, secure, mixed, insecure };

// The security of the page at `url` (none while there is no page). Only the
// scheme counts: https is secure when every resource came over a secure
// connection and mixed otherwise, http is insecure, anything else unknown.
PageSecurity classifyPageSecurity(const std::optional<WebAddress>& url, bool hasOnlySecureContent);

// The security chip's text, in the interface language.
std::string label(PageSecurity security);

enum class TabMedia { silent, playing, paused, suspended };

// WebKit's media playback state: 0 none, 1 playing, 2 paused, 3 suspended;
// any other value counts as none.
TabMedia tabMediaFromPlaybackState(int state);

// The tooltip and accessibility label of a tab's media control.
std::string label(TabMedia media);

}  // namespace norvale
