#pragma once

// Keyboard navigation of the sidebar's tab list: Up and Down move the
// selection through the tabs the list shows, Delete (and BackSpace) closes
// the selected tab, and Alt with Up or Down moves the selected tab one place
// in the window's tab order.

#include "model/store/BrowserStore.hpp"

#include <gdk/gdk.h>

#include <memory>
#include <vector>

namespace norvale {

// The tabs the arrows step through, in the window's tab order: every tab but
// the unpinned members of a collapsed group. A tab whose group no longer
// exists is navigable.
BrowserStore::TabList navigableTabs(const BrowserStore::TabList& tabs, const std::vector<SidebarGroup>& groups);

enum class MoveDirection { up, down, left, right };

// Selects the navigable tab one step from the selected one (the first when
// the selection is not navigable), stopping at either end; left and right do
// nothing.
void moveSelection(BrowserStore& store, MoveDirection direction);

// Moves the selected tab one place up or down in `tabs`; false (not
// handled) when no tab is selected, or for up on the first tab. The window
// model keeps pinned and unpinned tabs apart.
bool moveSelectedTab(BrowserStore& store, MoveDirection direction);

// One key press on the focused tab list; whether it was handled.
bool handleTabListKey(BrowserStore& store, guint key, GdkModifierType modifiers);

}  // namespace norvale
