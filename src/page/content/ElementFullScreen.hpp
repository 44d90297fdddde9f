#pragma once

// Whether a web view shows one of its page's elements in full screen (a
// video, a game canvas). The engine announces the start and the end with its
// enter-fullscreen and leave-fullscreen signals but keeps no state one can
// ask for, so the state rides on the view itself from the moment tracking
// starts.

#include <webkit/webkit.h>

namespace norvale {

// Starts following the view's full-screen signals; once per view, later
// calls do nothing. The engine's own handling of full screen goes on as
// before.
void trackElementFullScreen(WebKitWebView* view);

// False for a view that is not tracked.
bool isInElementFullScreen(WebKitWebView* view);

}  // namespace norvale
