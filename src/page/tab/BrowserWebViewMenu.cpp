// The browser's sections of a page's right-click menu, after the engine's own
// items, which stay as the engine made them except for those that one of the
// browser's commands stands for.

#include "foundation/CallbackData.hpp"
#include "foundation/Language.hpp"
#include "page/context/PageContextMenu.hpp"
#include "page/tab/BrowserWebView.hpp"

#include <string>
#include <utility>
#include <vector>

namespace norvale {

namespace {

// What one menu item asks for. It holds the web view weakly: a menu may
// outlive the tab's web view (the tab sleeps or closes while it is open).
struct Invocation {
    std::weak_ptr<BrowserWebView*> owner;
    PageContextAction action;
    PageContextTarget target;
};

void runInvocation(GSimpleAction*, GVariant*, gpointer data) {
    const auto& invocation = *static_cast<Invocation*>(data);
    const auto owner = invocation.owner.lock();
    if (!owner) return;
    // A copy: the command may take the hooks away while it runs.
    const auto perform = (*owner)->performContextAction;
    if (perform) perform(invocation.action, invocation.target);
}

WebKitContextMenuItem* commandItem(const std::string& name, const std::string& title, Invocation invocation) {
    const std::string actionName = std::string(BrowserWebView::pageMenuActionPrefix) + name;
    auto action = GObjectHolder<GSimpleAction>::adopt(g_simple_action_new(actionName.c_str(), nullptr));
    g_signal_connect_data(action.get(), "activate", G_CALLBACK(runInvocation),
                          CallbackData<Invocation>::make(std::move(invocation)), CallbackData<Invocation>::freeClosure,
                          G_CONNECT_DEFAULT);
    return webkit_context_menu_item_new_from_gaction(G_ACTION(action.get()), title.c_str(), nullptr);
}

// The item with `title` that opens `submenu`; the item keeps a reference of its own.
WebKitContextMenuItem* submenuItem(const std::string& title, GObjectHolder<WebKitContextMenu> submenu) {
    return webkit_context_menu_item_new_with_submenu(title.c_str(), submenu.get());
}

// Shift held for the event that opened the menu, or on the keyboard now: a
// person may press it while the click is on its way.
ShiftKey shiftKeyFor(WebKitContextMenu* menu, GtkWidget* widget) {
    if (GdkEvent* event = webkit_context_menu_get_event(menu))
        if (gdk_event_get_modifier_state(event) & GDK_SHIFT_MASK) return ShiftKey::held;
    GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(widget));
    GdkDevice* keyboard = seat ? gdk_seat_get_keyboard(seat) : nullptr;
    if (keyboard && (gdk_device_get_modifier_state(keyboard) & GDK_SHIFT_MASK)) return ShiftKey::held;
    return ShiftKey::notHeld;
}

// The engine's items that the browser's own commands replace: the same
// command twice in one menu reads as two different ones. The browser's items
// follow the person's choice of commands, and its new window is a browser
// window rather than a popup of the page.
void removeEngineItemsTheBrowserReplaces(WebKitContextMenu* menu) {
    std::vector<WebKitContextMenuItem*> replaced;
    for (GList* node = webkit_context_menu_get_items(menu); node; node = node->next) {
        auto* item = WEBKIT_CONTEXT_MENU_ITEM(node->data);
        switch (webkit_context_menu_item_get_stock_action(item)) {
            case WEBKIT_CONTEXT_MENU_ACTION_GO_BACK:
            case WEBKIT_CONTEXT_MENU_ACTION_GO_FORWARD:
            case WEBKIT_CONTEXT_MENU_ACTION_RELOAD:
            case WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW:
                replaced.push_back(item);
                break;
            default:
                break;
        }
    }
    for (WebKitContextMenuItem* item : replaced) webkit_context_menu_remove(menu, item);
}

}  // namespace

void BrowserWebView::addPageMenuSections(WebKitContextMenu* menu) {
    if (!performContextAction || !contextState) return;
    removeEngineItemsTheBrowserReplaces(menu);
    const PageContextState state = contextState();
    // Every item acts on what this menu was built for, even when the page
    // reports another right-click while the menu is open.
    const PageContextTarget shown = target.freshAt(PageContextTarget::clockSeconds());
    const auto sections = pageContextSections(shown, state, shiftKeyFor(menu, widget()));

    for (const PageContextSection& section : sections) {
        webkit_context_menu_append(menu, webkit_context_menu_item_new_separator());
        GObjectHolder<WebKitContextMenu> submenu;
        if (section.submenuTitle) submenu = GObjectHolder<WebKitContextMenu>::adopt(webkit_context_menu_new());
        WebKitContextMenu* container = submenu ? submenu.get() : menu;

        for (const PageContextEntry& entry : section.entries) {
            if (!entry.children.empty()) {
                auto closedTabs = GObjectHolder<WebKitContextMenu>::adopt(webkit_context_menu_new());
                for (std::size_t i = 0; i < entry.children.size(); ++i) {
                    const ClosedTabSummary& tab = entry.children[i];
                    webkit_context_menu_append(closedTabs.get(),
                                               commandItem("reopen-" + std::to_string(i), reopenMenuTitle(tab),
                                                           {self_, PageContextAction::reopenClosedTab(tab.id), shown}));
                }
                webkit_context_menu_append(container, submenuItem(entry.title, std::move(closedTabs)));
                continue;
            }
            webkit_context_menu_append(container, commandItem(std::string(rawValue(entry.item)), entry.title,
                                                              {self_, PageContextAction::item(entry.item), shown}));
        }
        if (submenu) webkit_context_menu_append(menu, submenuItem(*section.submenuTitle, std::move(submenu)));
    }
}

}  // namespace norvale
