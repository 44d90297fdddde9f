#pragma once

// The browser's own part of a page's right-click menu: which of the page
// commands apply to what was right-clicked and to the tab's state, in which
// sections and under which titles. The web view turns the sections into menu
// items after the engine's own; the settings list the same commands by group
// so that the person can hide single ones.

#include "foundation/Json.hpp"
#include "foundation/PageContextItem.hpp"
#include "page/context/PageContextState.hpp"
#include "page/context/PageContextTarget.hpp"

#include <optional>
#include <string>
#include <vector>

namespace norvale {

// The menu's sections, in this order.
enum class PageContextGroup { link, image, media, selection, page, developer };

template <>
struct EnumNames<PageContextGroup> {
    static constexpr std::array<std::pair<PageContextGroup, std::string_view>, 6> values{{
        {PageContextGroup::link, "link"},
        {PageContextGroup::image, "image"},
        {PageContextGroup::media, "media"},
        {PageContextGroup::selection, "selection"},
        {PageContextGroup::page, "page"},
        {PageContextGroup::developer, "developer"},
    }};
};

// Holding Shift while the menu opens lists every command that applies, the
// hidden ones and the developer ones included.
enum class ShiftKey { notHeld, held };

struct PageContextEntry {
    PageContextItem item;
    // In the interface language of the moment the menu was built.
    std::string title;
    // The closed tabs under "Reopen Closed Tab", newest first; empty for every
    // other item.
    std::vector<ClosedTabSummary> children;
    friend bool operator==(const PageContextEntry&, const PageContextEntry&) = default;
};

struct PageContextSection {
    PageContextGroup group;
    // Never empty.
    std::vector<PageContextEntry> entries;
    // When present the entries go into a submenu of this title.
    std::optional<std::string> submenuTitle;
    friend bool operator==(const PageContextSection&, const PageContextSection&) = default;
};

// At most this many closed tabs are listed under "Reopen Closed Tab".
inline constexpr std::size_t kMaximumReopenMenuTabs = 10;

PageContextGroup group(PageContextItem item);

// Whether this system can carry the command out at all. Picture in Picture is
// not: the web engine has none, so it is in no menu and in no settings list.
bool isAvailable(PageContextItem item);

// The sections for one opening of the menu, in group order; a group with no
// entry gets no section. Main thread (reads the interface language).
std::vector<PageContextSection> pageContextSections(const PageContextTarget& target, const PageContextState& state,
                                                    ShiftKey shift);

// The item's title in the menu, which for a few items names the state (the
// image folder, the page's host, the mobile view).
std::string menuTitle(PageContextItem item, const PageContextState& state);

// The texts of the settings list of menu commands: a group's heading, an
// item's name and its one-line description.
std::string title(PageContextGroup group);
std::string settingsTitle(PageContextItem item);
std::string detail(PageContextItem item);

// A closed tab as the reopen submenu names it.
std::string reopenMenuTitle(const ClosedTabSummary& tab);

}  // namespace norvale
