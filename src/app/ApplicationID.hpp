#pragma once

// The application's id: its name on the session bus, its desktop entry and
// its icon. The `norvale` launcher reads it too, without the browser.

namespace norvale {

inline constexpr const char* applicationID = "tr.tovel.Norvale";

}  // namespace norvale
