// The General section: search engine, language, appearance, the start and
// sleep switches, the saved-login commands, new-window links and the
// default-browser command.

#include "foundation/Language.hpp"
#include "foundation/Preferences.hpp"
#include "model/store/BrowserStore.hpp"
#include "page/InstalledApplication.hpp"
#include "page/tab/BrowserTab.hpp"
#include "panels/PanelText.hpp"
#include "panels/settings/BrowserSettingsPanel.hpp"

namespace norvale {

namespace {

// Fills the width so that the rows inside can use all of it.
Gtk::Box* group(int spacing) {
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, spacing);
    box->set_halign(Gtk::Align::FILL);
    return box;
}

// The switch of an optional flag: its value, or `fallback` when absent.
std::function<bool()> readFlag(const std::shared_ptr<Preferences>& preferences,
                               std::optional<bool> StoredPreferences::*flag, bool fallback) {
    // The flag is looked up on every call, not when the row is built. With a fallback of true, an
    // absent flag reads as true and a stored false stays false.
    return [preferences, flag, fallback] { return (preferences->stored().*flag).value_or(fallback); };
}

std::function<void(bool)> writeFlag(const std::shared_ptr<Preferences>& preferences,
                                    std::optional<bool> StoredPreferences::*flag) {
    // Stores the value explicitly, so after the first use of the switch the fallback in readFlag
    // no longer decides.
    return [preferences, flag](bool value) { preferences->setFlag(flag, value); };
}

}  // namespace

// Each block pairs a control with a callback that reads the stored preference and one that writes
// it. The fallback for an absent value appears only in the reading callback, so opening the
// section stores nothing by itself.
void BrowserSettingsPanel::buildGeneral(Gtk::Box& body, const std::shared_ptr<Preferences>& preferences) {
    {
        auto* box = group(12);
        const std::string label = localizedText("Search engine", "Arama motoru");
        box->append(*plainLabel(label, AppTypography::rowLabel));
        // The position in the list is cast straight to and from SearchEngine, so the names must
        // stay in the order of the enumerators. Choosing DuckDuckGo passes index 1 and stores the
        // enumerator whose value is 1. With nothing stored, google is shown.
        box->append(*picker(
            label, {"Google", "DuckDuckGo", "Bing"},
            [preferences] { return static_cast<unsigned>(preferences->stored().searchEngine.value_or(SearchEngine::google)); },
            [preferences](unsigned index) { preferences->setSearchEngine(static_cast<SearchEngine>(index)); }));
        body.append(*box);
    }
    {
        auto* box = group(12);
        const std::string label = localizedText("Language", "Dil");
        box->append(*plainLabel(label, AppTypography::rowLabel));
        // The same tie between position and enumerator holds for AppLanguage. The two names are
        // not translated: each stands in its own language, whatever the interface uses. English is
        // shown when nothing is stored.
        box->append(*picker(
            label, {"English", "Türkçe"},
            [preferences] { return static_cast<unsigned>(preferences->stored().language.value_or(AppLanguage::en)); },
            [preferences](unsigned index) { preferences->setLanguage(static_cast<AppLanguage>(index)); }));
        box->append(*note(localizedText(
            "The interface language. It does not follow the system's language: the app starts in English and "
            "changes only here. The choice applies to every window at once.",
            "Arayüz dili. Sistemin dilini izlemez: uygulama İngilizce başlar ve yalnızca buradan değişir. Seçim tüm "
            "pencerelere anında uygulanır.")));
        body.append(*box);
    }
    {
        auto* box = group(12);
        const std::string label = localizedText("Appearance", "Görünüm");
        box->append(*plainLabel(label, AppTypography::rowLabel));
        // Again the order of the names must match the enumerators of AppAppearance. The names are
        // translated, but the stored value is the enumerator, so a change of language does not
        // affect it. Light is the fallback.
        box->append(*picker(
            label, {localizedText("Light", "Açık"), localizedText("Dark", "Koyu")},
            [preferences] {
                return static_cast<unsigned>(preferences->stored().appearance.value_or(AppAppearance::light));
            },
            [preferences](unsigned index) { preferences->setAppearance(static_cast<AppAppearance>(index)); }));
        box->append(*note(localizedText(
            "The app does not follow the system's light/dark setting. It starts light and changes only here; the "
            "choice applies at once to every window and to pages' prefers-color-scheme value.",
            "Uygulama sistemin açık/koyu ayarını izlemez. Açık görünümde başlar ve yalnızca buradan değişir; seçim "
            "tüm pencerelere ve sayfaların prefers-color-scheme değerine anında uygulanır.")));
        body.append(*box);
    }
    // Reading and writing must name the same member, or the switch would show one flag and change
    // another. An absent flag counts as on.
    body.append(*switchRow(localizedText("Restore the previous windows and tabs at launch",
                                         "Açılışta önceki pencereleri ve sekmeleri geri yükle"),
                           readFlag(preferences, &StoredPreferences::restoreWindows, true),
                           writeFlag(preferences, &StoredPreferences::restoreWindows)));
    // On unless it was switched off, through the same pair of helpers.
    body.append(*switchRow(
        localizedText("Automatically sleep unused background tabs", "Kullanılmayan arka sekmeleri otomatik uyut"),
        readFlag(preferences, &StoredPreferences::automaticallySleepsTabs, true),
        writeFlag(preferences, &StoredPreferences::automaticallySleepsTabs)));
    body.append(*note(localizedText("Tabs unused for 15 minutes, and background tabs under memory pressure, are put "
                                    "to sleep. Forms being edited and active media are preserved.",
                                    "15 dakikadır kullanılmayan sekmeler ve bellek baskısındaki arka sekmeler "
                                    "uyutulur. Düzenlenen formlar ve etkin medya korunur.")));
    {
        auto* box = group(8);
        box->append(*chip(localizedText("Open Passwords and Keys", "Parolalar ve Anahtarlar’ı Aç"),
                          [this] { store_->openPasswordsApp(); }));
        // The argument chooses the action: true saves a login, and false, in the next button,
        // fills one.
        box->append(*chip(localizedText("Save Login for This Site…", "Bu Site İçin Giriş Kaydet…"),
                          [this] { runLoginAction(true); }));
        box->append(*chip(localizedText("Fill Saved Login…", "Kayıtlı Girişi Doldur…"),
                          [this] { runLoginAction(false); }));
        box->append(*note(localizedText(
            "Save a login for this site, then use Edit → Fill Saved Login (Ctrl+Shift+L). Stored on this computer "
            "only; Passwords and Keys entries are separate.",
            "Bu site için giriş kaydedin; ardından Düzenle → Kayıtlı Girişi Doldur (Ctrl+Shift+L). Kayıt yalnızca "
            "bu bilgisayarda tutulur; Parolalar ve Anahtarlar kayıtları ayrıdır.")));
        box->append(*note(localizedText(
            "Passwords and Keys opens as a separate app. Passwords and Keys autofill for general websites is not "
            "available in this browser.",
            "Parolalar ve Anahtarlar ayrı uygulamada açılır. Bu tarayıcıda genel web siteleri için Parolalar ve "
            "Anahtarlar otomatik doldurması kullanılamıyor.")));
        body.append(*box);
    }
    {
        auto* box = group(12);
        // Also on by default: without a stored flag the fallback is true.
        box->append(*switchRow(localizedText("Switch to the new tab for links that ask for a new window",
                                             "Yeni pencere isteyen bağlantılarda yeni sekmeye geç"),
                               readFlag(preferences, &StoredPreferences::selectNewLinkTabs, true),
                               writeFlag(preferences, &StoredPreferences::selectNewLinkTabs)));
        box->append(*note(localizedText("Ctrl+click and middle-click open in a background tab; Ctrl+Shift+click "
                                        "opens in a selected new tab.",
                                        "Ctrl+tıklama ve orta tuş arka sekmede; Ctrl+Shift+tıklama seçili yeni "
                                        "sekmede açar.")));
        body.append(*box);
    }
    {
        auto* box = group(12);
        // Calls the panel's own method with its default setter. The result is not shown from here;
        // it goes into defaultBrowserMessage_, which the updater below reads.
        box->append(*chip(localizedText("Make Default Browser…", "Varsayılan Tarayıcı Yap…"),
                          [this] { makeDefaultBrowser(); }));
        auto* message = note("");
        // Takes off the dimmed look of an ordinary note, since this label reports the result of a
        // command.
        message->remove_css_class("dim-label");
        box->append(*message);
        // Hidden until the command has been run once in this panel; afterwards the label carries
        // either the success or the failure text.
        updaters_.push_back([this, message] {
            message->set_visible(defaultBrowserMessage_.has_value());
            setPlainText(*message, defaultBrowserMessage_.value_or(""));
        });
        body.append(*box);
    }
}

// Shared by the two login buttons. The overlay is dismissed first and the action then runs on the
// front tab.
void BrowserSettingsPanel::runLoginAction(bool save) {
    // The copy keeps the store usable after dismissOverlay, which may close this panel. Nothing
    // after that call may use a member of the panel.
    const auto store = store_;
    store->dismissOverlay();
    // Without a front tab nothing more happens, but the overlay has been dismissed all the same.
    if (const auto tab = store->frontmostTab()) tab->performLoginAction(loginActionFor(save, false));
}

// Runs the whole registration before it returns, so the message is complete when the refresh is
// requested. Another setter can be passed to replace the real desktop registration.
void BrowserSettingsPanel::makeDefaultBrowser(const DefaultHandlerSetter& setter) {
    // The namespace must be written out: inside the class the plain name finds this method and
    // hides the free function. Both success and failure come back as text, and a new result
    // replaces the earlier one.
    defaultBrowserMessage_ = norvale::makeDefaultBrowser(thisApplicationID(), setter);
    // Storing the text changes nothing on screen; the updater from buildGeneral has to run again
    // to show it.
    refresher_.request();
}

}  // namespace norvale
