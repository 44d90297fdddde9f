// The tab's two panels for local files: choosing a file again when the shown
// one cannot be read, and allowing the folder a local page reads its images,
// styles and scripts from.

#include "page/tab/BrowserTab.hpp"

#include "page/PageAddress.hpp"
#include "page/documents/LocalDocument.hpp"
#include "page/sheets/SheetHost.hpp"

namespace norvale {

void BrowserTab::chooseLocalFile() {
    const auto shown = document.get();
    if (disposed_ || !shown) return;
    const auto window = sheetWindow();
    if (!window || window->hasAttachedSheet()) return;
    shown->chooseFile(window, [weak = WeakTab(self_)](const std::string& fileURL) {
        auto tab = weak.lock();
        if (!tab || (*tab)->disposed_) return;
        BrowserTab& self = **tab;
        const auto address = WebAddress::parse(fileURL);
        if (!address) return;
        // The person's choice gives access anew: a new document, not the
        // cached one that had none.
        self.localDocuments_.erase(pageaddress::standardizedFileAddress(fileURL).value_or(fileURL));
        self.navigate(*address);
    });
}

void BrowserTab::chooseLocalFolder() {
    const auto shown = document.get();
    if (disposed_ || !shown) return;
    const auto window = sheetWindow();
    if (!window || window->hasAttachedSheet()) return;
    const WeakTab weak = self_;
    const std::weak_ptr<LocalDocument> weakDocument = shown;
    shown->chooseFolder(
        window,
        // The answer counts only while the tab still shows this document.
        [weak, weakDocument] {
            auto tab = weak.lock();
            auto opened = weakDocument.lock();
            return tab && opened && !(*tab)->disposed_ && (*tab)->document.get() == opened;
        },
        // The page loads again with the folder as its root; the grant is saved
        // with the tab.
        [weak] {
            auto tab = weak.lock();
            if (!tab || (*tab)->disposed_) return;
            (*tab)->reload();
        });
}

}  // namespace norvale
