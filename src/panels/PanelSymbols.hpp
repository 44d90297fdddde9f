#pragma once

// The one table from the design's symbol names ("xmark", "clock",
// "arrow.down.circle") to icon names: Adwaita's symbolic icons, and the
// program's own SVGs (resources/icons, "norvale-…-symbolic") where Adwaita
// has no match. A panel, the sidebar or any other view names the symbol the
// design gives and shows symbolIconName(symbol):
//
//     image->set_from_icon_name(symbolIconName("clock"));
//
// A symbol the table does not know is handed back unchanged, so a real icon
// name passes through.

#include <string>
#include <string_view>

namespace norvale {

std::string symbolIconName(std::string_view symbol);

}  // namespace norvale
