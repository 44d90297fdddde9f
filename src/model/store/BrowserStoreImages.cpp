// Saving a right-clicked image into the folder the person chose once.

#include "foundation/Language.hpp"
#include "foundation/Messages.hpp"
#include "foundation/Preferences.hpp"
#include "model/store/BrowserStore.hpp"
#include "page/images/ImageSaver.hpp"
#include "page/sheets/SheetHost.hpp"
#include "services/AsyncReply.hpp"

namespace norvale {

namespace {

// The fetched image into the folder, and the notice that says how it went.
void writeFetchedImage(const std::shared_ptr<BrowserStore>& store, const Bytes& bookmark, ImageFetchOutcome outcome) {
    // An outcome without an image must carry an error, because the error is read without a check.
    if (!outcome.image) {
        store->notice.set(outcome.error->description());
        return;
    }
    // The bookmark is resolved only after the fetch, so a folder that can no longer be resolved by
    // then ends in a notice and nothing is written.
    const auto folder = resolveImageFolder(bookmark);
    if (!folder) {
        store->notice.set(ImageSaveError::noFolder().description());
        return;
    }
    try {
        // The notice takes its name from the path that was written, not from the name that was
        // asked for. Only ImageSaveError becomes a notice; any other exception leaves this
        // function.
        const std::string path = writeImageFile(*folder, outcome.image->fileName, outcome.image->bytes);
        GMallocHolder<char> name(g_path_get_basename(path.c_str()));
        store->notice.set(imageSavedMessage(name.get()));
    } catch (const ImageSaveError& error) {
        store->notice.set(error.description());
    }
}

// One save, from the fetch to the notice. Holds the window model and the
// tab for as long as it runs, so closing the tab meanwhile does not stop it.
void runImageSave(const std::shared_ptr<BrowserStore>& store, const std::shared_ptr<BrowserTab>& tab,
                  const WebAddress& image, const Bytes& bookmark) {
    // The user agent arrives through a callback, and the fetch starts inside it. Everything is
    // captured by value, since the reference parameters may be gone when either callback runs.
    tab->userAgent([store, tab, image, bookmark](std::optional<std::string> agent) {
        ImageRequest request{image, tab->url.get(), std::move(agent)};
        // A tab without a network session passes a null cookie manager; the session is tested
        // first because WebKit's getter needs a real one.
        WebKitCookieManager* cookies =
            tab->networkSession() ? webkit_network_session_get_cookie_manager(tab->networkSession()) : nullptr;
        saveImage(request, cookies, nullptr, [store, tab, bookmark](ImageFetchOutcome outcome) {
            writeFetchedImage(store, bookmark, std::move(outcome));
        });
    });
}

}  // namespace

void BrowserStore::saveContextImage(const std::optional<WebAddress>& image, const std::shared_ptr<BrowserTab>& tab) {
    if (!image || !tab) return;
    if (!preferences_) {
        notice.set(localizedText("Saving images is not available in this session.",
                                 "Görsel kaydı bu oturumda kullanılamıyor."));
        return;
    }
    // Only weak pointers wait for the main loop or the folder chooser, so an unanswered chooser
    // keeps neither window nor tab alive. The strong hold begins in runImageSave.
    const std::weak_ptr<BrowserStore> weakStore = weak_from_this();
    const std::weak_ptr<BrowserTab> weakTab = tab;
    // With a stored folder the save starts later on the main thread, with its own copy of the
    // bookmark. Without one the chooser opens, and imageFolderChosen calls this method again.
    if (const auto& bookmark = preferences_->stored().imageDirectoryBookmark) {
        runLaterOnMainThread([weakStore, weakTab, image = *image, bookmark = *bookmark] {
            const auto store = weakStore.lock();
            const auto page = weakTab.lock();
            if (!store || !page) return;
            runImageSave(store, page, image, bookmark);
        });
        return;
    }
    auto completion = [weakStore, weakTab, image = *image](std::optional<Bytes> chosen,
                                                           std::optional<std::string> error) {
        imageFolderChosen(weakStore, weakTab, image, std::move(chosen), std::move(error));
    };
    if (desktop) desktop->chooseImageFolder(*tab, std::move(completion));
}

void BrowserStore::imageFolderChosen(const std::weak_ptr<BrowserStore>& store, const std::weak_ptr<BrowserTab>& tab,
                                     const WebAddress& image, std::optional<Bytes> bookmark,
                                     std::optional<std::string> error) {
    const auto window = store.lock();
    if (!window) return;
    // A bookmark means a folder was chosen and an error means that failed; with neither, nothing
    // is stored or shown.
    if (bookmark) {
        if (window->preferences_) window->preferences_->setImageDirectoryBookmark(std::move(bookmark));
        window->cachedImageFolder.reset();
        // The second call reads the bookmark back from the preferences and so takes the
        // stored-folder branch. If the tab has closed meanwhile, the choice is kept but this image
        // is not saved.
        if (const auto page = tab.lock()) window->saveContextImage(image, page);
        return;
    }
    if (error) window->notice.set(folderSaveFailedMessage(*error));
}

std::optional<std::string> BrowserStore::imageFolderName() {
    if (!preferences_ || !preferences_->stored().imageDirectoryBookmark) return std::nullopt;
    const Bytes& stored = *preferences_->stored().imageDirectoryBookmark;
    // The cached name counts only while its bookmark equals the stored one, so a changed folder is
    // resolved anew. A failed resolve is not cached and is tried again on the next call.
    if (cachedImageFolder && cachedImageFolder->bookmark == stored) return cachedImageFolder->name;
    const auto folder = resolveImageFolder(stored);
    if (!folder) return std::nullopt;
    GMallocHolder<char> name(g_path_get_basename(folder->c_str()));
    cachedImageFolder = ImageFolder{stored, name.get()};
    return cachedImageFolder->name;
}

}  // namespace norvale
