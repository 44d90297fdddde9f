// The window model's link previews: pages opened from a link over the front
// page, stacked, each closed again or grown into an ordinary tab. The
// preview layer plays the closing and growing animations and reports their
// end; until it does, the transition's id stays set and no new preview opens.

#include "model/store/BrowserStore.hpp"

#include "foundation/AddressRules.hpp"
#include "foundation/Messages.hpp"

namespace norvale {

void BrowserStore::openLinkInPreview(const std::weak_ptr<BrowserTab>& from, const WebAddress& address) {
    const auto tab = from.lock();
    // Only the page the person sees may stack a preview on itself.
    if (!tab || frontmostTab() != tab) return;
    FolderAccess folder = folderAccessOf(*tab);
    openLinkPreview(address, std::move(folder.bookmark), std::move(folder.url));
}

bool BrowserStore::openLinkPreview(const WebAddress& address, std::optional<Bytes> folderBookmark,
                                   std::optional<std::string> folderURL) {
    const auto front = frontmostTab();
    if (!front) return false;
    if (!isWebURL(address) && !isLocalFileURL(address)) return false;
    if (previewClosingID.get() || previewExpandingID.get()) return false;
    if (tabs.get().size() + previews.get().size() >= maximumPages) {
        notice.set(pageLimitMessage(maximumPages));
        return false;
    }
    // Any panel closes; clearing the overlay leaves the previews alone.
    setOverlay(std::nullopt);

    const auto preview = makeTab(placeholderTab());
    // Every preview of a stack names the ordinary tab beneath it, which its
    // card hangs under once it grows into a tab.
    preview->mapParentID.set(front->isLinkPreview ? front->mapParentID.get() : std::optional<Uuid>(front->id()));
    preview->isLinkPreview = true;
    wireTab(preview);
    TabList stack = previews.get();
    stack.push_back(preview);
    previews.set(std::move(stack));
    preview->navigate(address, std::nullopt, std::move(folderBookmark), std::move(folderURL));
    webFocusRequest.set(Uuid::random());
    return true;
}

bool BrowserStore::closeFrontPreview() {
    if (previews.get().empty()) return false;
    if (!previewClosingID.get() && !previewExpandingID.get()) previewClosingID.set(previews.get().back()->id());
    return true;
}

void BrowserStore::finishPreviewClose(const Uuid& previewID) {
    if (previewClosingID.get() != previewID) return;
    if (previews.get().empty() || previews.get().back()->id() != previewID) return;
    TabList stack = previews.get();
    const auto preview = stack.back();
    stack.pop_back();
    previews.set(std::move(stack));
    preview->dispose();
    previewClosingID.set(std::nullopt);
    webFocusRequest.set(Uuid::random());
}

void BrowserStore::expandPreview(const Uuid& previewID) {
    if (previews.get().empty() || previews.get().back()->id() != previewID) return;
    if (previewClosingID.get() || previewExpandingID.get()) return;
    // Tabs adopted or reopened while the preview was open count tabs alone
    // and may have filled the window: a 65th tab would keep the session from
    // being saved.
    if (tabs.get().size() >= maximumPages) {
        notice.set(tabLimitMessage(maximumPages));
        return;
    }
    previewExpandingID.set(previewID);
}

void BrowserStore::finishPreviewExpand(const Uuid& previewID) {
    if (previewExpandingID.get() != previewID) return;
    if (previews.get().empty() || previews.get().back()->id() != previewID) return;
    if (tabs.get().size() >= maximumPages) {
        // The window filled up during the animation: the preview stays.
        previewExpandingID.set(std::nullopt);
        notice.set(tabLimitMessage(maximumPages));
        return;
    }
    TabList stack = previews.get();
    const auto tab = stack.back();
    stack.pop_back();
    previews.set(std::move(stack));
    closeAllPreviews();
    // The same object, web view and page: nothing reloads.
    tab->isLinkPreview = false;
    refreshTabMap();
    recordTabInMap(*tab, tab->mapParentID.get());
    insertAtPinnedBorder(tab);
    selectedID.set(tab->id());
    recordSelection(tab->id());
    webFocusRequest.set(Uuid::random());
    scheduleSave();
}

}  // namespace norvale
