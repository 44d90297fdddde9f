// The window's content: the chrome's root view over the window's model.

#include "app/BrowserWindowController.hpp"
#include "chrome/BrowserRootView.hpp"

namespace norvale {

Gtk::Widget& makeWindowContent(const std::shared_ptr<BrowserStore>& store,
                               std::function<void(const BrowserCommand& command)> perform) {
    BrowserRootView::Parts parts;
    parts.perform = std::move(perform);
    return *Gtk::make_managed<BrowserRootView>(store, std::move(parts));
}

}  // namespace norvale
