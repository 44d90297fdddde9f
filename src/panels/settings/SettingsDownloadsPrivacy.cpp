// The Downloads section (asking where to save, the save folder) and the
// Privacy section (history recording, the content blocker, the way to the
// site data panel).

#include "foundation/GObjectHolder.hpp"
#include "foundation/Language.hpp"
#include "foundation/Messages.hpp"
#include "foundation/Preferences.hpp"
#include "model/store/BrowserStore.hpp"
#include "panels/PanelText.hpp"
#include "panels/settings/BrowserSettingsPanel.hpp"
#include "services/AsyncReply.hpp"
#include "services/downloads/DownloadDestinations.hpp"

#include <gtk/gtk.h>
#include <gtkmm/window.h>

namespace norvale {

namespace {

// The folder line: the stored folder's name, resolved afresh each time.
std::string folderLine(const StoredPreferences& stored) {
    // No bookmark is the normal state and means the Downloads folder. That differs from a bookmark
    // that no longer resolves, where the line asks for a new choice and does not claim that
    // Downloads is used.
    if (!stored.downloadDirectoryBookmark)
        return localizedText("Save folder: Downloads", "Kayıt klasörü: İndirilenler");
    const auto folder = resolveFolderBookmark(*stored.downloadDirectoryBookmark);
    if (!folder) return localizedText("Choose the save folder again.", "Kayıt klasörünü yeniden seçin.");
    // The holder frees the string GLib allocated. For /home/user/Files the line names just Files.
    GMallocHolder<char> name(g_path_get_basename(folder->c_str()));
    return saveFolderMessage(name.get());
}

}  // namespace

// The switch and the buttons only change preferences or open the chooser. The two labels are
// filled by updaters, so they follow a change at the next refresh, wherever it came from.
void BrowserSettingsPanel::buildDownloads(Gtk::Box& body, const std::shared_ptr<Preferences>& preferences) {
    body.append(*switchRow(
        localizedText("Ask where to save every download", "Her indirmede kayıt konumunu sor"),
        [preferences] { return preferences->stored().askDownloadLocation.value_or(false); },
        [preferences](bool value) { preferences->setFlag(&StoredPreferences::askDownloadLocation, value); }));

    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 12);
    auto* line = plainLabel("", AppTypography::body);
    line->set_wrap(true);
    // A long folder name may be broken inside a word instead of widening the panel.
    line->set_wrap_mode(Pango::WrapMode::WORD_CHAR);
    box->append(*line);
    updaters_.push_back([line, preferences] { setPlainText(*line, folderLine(preferences->stored())); });

    // Side by side while they fit, else one under the other.
    auto* buttons = Gtk::make_managed<SettingsButtonRow>();
    // Captures the panel itself, unlike its neighbour, because the chooser needs the window the
    // panel sits in.
    buttons->append(*chip(localizedText("Choose Folder…", "Klasör Seç…"), [this] { chooseDownloadFolder(); }));
    buttons->append(*chip(localizedText("Back to Downloads", "İndirilenler’e Dön"),
                          [preferences] { preferences->resetDownloadDirectory(); }));
    box->append(*buttons);

    auto* message = plainLabel("", AppTypography::caption);
    message->set_wrap(true);
    message->set_wrap_mode(Pango::WrapMode::WORD_CHAR);
    box->append(*message);
    // The label takes no room while folderMessage_ is empty. value_or keeps the text write valid
    // in that case too.
    updaters_.push_back([this, message] {
        message->set_visible(folderMessage_.has_value());
        setPlainText(*message, folderMessage_.value_or(""));
    });
    body.append(*box);
}

// Opens the folder chooser and returns at once. The answer arrives later in the response handler,
// which reduces it to an optional path and hands it to downloadFolderChosen.
void BrowserSettingsPanel::chooseDownloadFolder() {
    // The cast gives null when the panel is in no window; the dialog then opens without a parent.
    auto* root = dynamic_cast<Gtk::Window*>(get_root());
    GtkFileChooserNative* dialog = gtk_file_chooser_native_new(nullptr, root ? root->gobj() : nullptr,
                                                               GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, nullptr, nullptr);
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), FALSE);
    gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(dialog), FALSE);
    // The answer is applied even after the panel has closed.
    struct Pending {
        // Owns the reference that the creating call returned. A native dialog is not a widget, and
        // GTK does not keep it alive while it is open.
        GObjectHolder<GtkFileChooserNative> dialog;
        // Weak, so an open dialog does not keep the preferences alive by itself.
        std::weak_ptr<Preferences> preferences;
        // Expires with the panel, which makes it possible to ask whether the panel still exists
        // before it is used.
        std::weak_ptr<BrowserSettingsPanel*> panel;
    };
    // Signal data is a plain pointer, so the object is released from C++ ownership here until the
    // response handler takes it back.
    auto* held = new Pending{GObjectHolder<GtkFileChooserNative>::adopt(dialog), store_->preferences(), life_};
    g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkNativeDialog* native, int response, gpointer user) {
                         // Takes ownership back, so each way out of the handler frees the object.
                         std::unique_ptr<Pending> pending(static_cast<Pending*>(user));
                         std::optional<std::string> path;
                         const bool accepted = response == GTK_RESPONSE_ACCEPT;
                         if (accepted) {
                             auto file = GObjectHolder<GFile>::adopt(gtk_file_chooser_get_file(GTK_FILE_CHOOSER(native)));
                             // A chosen place without a local path, such as some network
                             // locations, gives null here. `path` then stays empty although the
                             // answer was accepted, and downloadFolderChosen reports it.
                             GMallocHolder<char> local(file.get() ? g_file_get_path(file.get()) : nullptr);
                             if (local.get()) path = std::string(local.get());
                         }
                         // Must happen before `pending` is destroyed: a second response would
                         // otherwise reach freed memory.
                         g_signal_handlers_disconnect_by_data(native, user);
                         // Moves the dialog's reference into a task that runs later, so it is not
                         // given up while the dialog is still emitting this signal.
                         runLaterOnMainThread([dialog = std::move(pending->dialog)] {});
                         downloadFolderChosen(pending->preferences, pending->panel, accepted, std::move(path));
                     }),
                     held);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

// Works from weak pointers only, because the panel may have closed in the meantime. Storing the
// folder needs just the preferences; the panel is needed only to show a failure.
void BrowserSettingsPanel::downloadFolderChosen(const std::weak_ptr<Preferences>& preferences,
                                                const std::weak_ptr<BrowserSettingsPanel*>& panel, bool accepted,
                                                std::optional<std::string> path) {
    // Cancelling leaves the stored folder and any message as they were.
    if (!accepted) return;
    const auto settings = preferences.lock();
    if (!settings) return;
    // The order matters: front() may be called only on a string that is not empty.
    // /home/user/Files passes, while Files or a missing path is refused.
    if (!path || path->empty() || path->front() != '/') {
        // A chosen place that is no folder on this computer cannot be kept.
        if (const auto alive = panel.lock())
            (*alive)->setFolderMessage(folderSaveFailedMessage(
                localizedText("The chosen folder is not on this computer.", "Seçilen klasör bu bilgisayarda değil.")));
        return;
    }
    // Reached with an absolute path only.
    settings->setDownloadDirectoryBookmark(makeFolderBookmark(*path));
}

// Both switches read mandatory fields, so no fallback is needed here, unlike the optional flags in
// the other sections.
void BrowserSettingsPanel::buildPrivacy(Gtk::Box& body, const std::shared_ptr<Preferences>& preferences) {
    body.append(*switchRow(localizedText("Record browsing history", "Gezinme geçmişini kaydet"),
                           [preferences] { return preferences->stored().historyEnabled; },
                           [preferences](bool value) { preferences->setHistoryEnabled(value); }));
    body.append(*switchRow(localizedText("Content blocker", "İçerik engelleyici"),
                           [preferences] { return preferences->stored().contentBlockerEnabled; },
                           [this, preferences](bool value) {
                               // The new setting is stored first, then the rules are applied again
                               // from it, and the notice comes last.
                               preferences->setContentBlockerEnabled(value);
                               store_->reapplyContentRules();
                               store_->notice.set(localizedText(
                                   "The content blocker was updated. Reload the page for content that already loaded.",
                                   "İçerik engelleyici güncellendi. Önceden yüklenen içerik için sayfayı yenileyin."));
                           }));
    body.append(*chip(localizedText("Manage Cookies and Site Data", "Çerezleri ve Site Verilerini Yönet"), [this] {
        // With its own copy of the store, the rest of the callback needs nothing from the panel,
        // even if changing the overlay closes it.
        const auto store = store_;
        // An old address error is cleared before the overlay changes. Testing first avoids setting
        // a value that is already empty.
        if (store->addressError.get()) store->addressError.set(std::nullopt);
        store->setOverlay(BrowserOverlay::Kind::siteData);
    }));
    body.append(*note(localizedText("Ordinary tabs share one session. How long it lasts and whether you have to sign "
                                    "in again is decided by the site.",
                                    "Normal sekmeler aynı oturumu paylaşır. Oturumun süresi ve yeniden giriş "
                                    "gereksinimi site tarafından belirlenir.")));
}

}  // namespace norvale
