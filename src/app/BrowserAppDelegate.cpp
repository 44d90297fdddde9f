#include "app/BrowserAppDelegate.hpp"

#include "app/OpenAddresses.hpp"
#include "app/WindowFrames.hpp"
#include "app/updater/UpdateChecker.hpp"
#include "app/updater/AppUpdater.hpp"
#include "foundation/Appearance.hpp"
#include "foundation/AtomicJSONFile.hpp"
#include "foundation/Language.hpp"
#include "foundation/Preferences.hpp"
#include "foundation/StoredPreferences.hpp"
#include "page/tab/BrowserTab.hpp"
#include "services/bookmarks/BookmarkStore.hpp"
#include "services/history/HistoryStore.hpp"
#include "services/blocker/ContentBlocker.hpp"
#include "services/downloads/DownloadDestinations.hpp"
#include "services/sync/BrowserSync.hpp"

#include <glib-unix.h>
#include <glibmm/main.h>

#include <csignal>
#include <utility>

namespace norvale {

namespace {

// The default website data store keeps its cookies beside its other data.
GObjectHolder<WebKitNetworkSession> defaultWebsiteDataStore() {
    WebKitNetworkSession* session = webkit_network_session_get_default();
    WebKitWebsiteDataManager* manager = webkit_network_session_get_website_data_manager(session);
    if (const char* folder = webkit_website_data_manager_get_base_data_directory(manager)) {
        GMallocHolder<char> cookies(g_build_filename(folder, "cookies.sqlite", nullptr));
        webkit_cookie_manager_set_persistent_storage(webkit_network_session_get_cookie_manager(session), cookies.get(),
                                                     WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
    }
    return GObjectHolder<WebKitNetworkSession>::retain(session);
}

// The files of the state folder that are saved through a temporary beside
// them: each window's session, the window list and the stores of the
// application.
bool isStateFileName(std::string_view name) {
    static constexpr std::string_view names[] = {
        SessionRepository::primaryFileName, BrowserWindows::indexFileName, WindowFrames::fileName,
        StoredPreferences::fileName,        HistoryStore::fileName,        BookmarkStore::fileName,
        DownloadCoordinator::historyFileName, SyncDefaults::fileName,      UpdateChecker::stateFileName,
    };
    for (std::string_view known : names)
        if (name == known) return true;
    constexpr std::string_view windowPrefix = "session-window-", windowSuffix = ".json";
    if (!name.starts_with(windowPrefix) || !name.ends_with(windowSuffix)) return false;
    const auto id = name.substr(windowPrefix.size(), name.size() - windowPrefix.size() - windowSuffix.size());
    const auto uuid = Uuid::parse(id);
    return uuid && uuid->text() == id;
}

}  // namespace

BrowserAppDelegate::BrowserAppDelegate(Glib::RefPtr<Gtk::Application> application)
    : application_(std::move(application)) {
    application_->signal_startup().connect([this] { finishLaunching(); });
    application_->signal_activate().connect([this] {
        showBrowser();
        completeLaunch();
    });
    application_->signal_open().connect([this](const Gio::Application::type_vec_files& files, const Glib::ustring&) {
        std::vector<std::string> addresses;
        for (const auto& file : files) addresses.push_back(file->get_uri());
        openURLs(addresses);
        completeLaunch();
    });
    application_->signal_window_added().connect([this](Gtk::Window* window) {
        window->property_is_active().signal_changed().connect([this] { applicationActivityChanged(); });
    });
    application_->property_register_session() = true;
    application_->signal_query_end().connect([this] {
        if (!browsers_ || !browsers_->downloads()) return;
        // The desktop waits while the downloads pause and everything saves.
        if (!logoutInhibit_)
            logoutInhibit_ =
                gtk_application_inhibit(application_->gobj(), nullptr, GTK_APPLICATION_INHIBIT_LOGOUT,
                                        localizedText("Pausing downloads", "İndirmeler duraklatılıyor").c_str());
        requestQuit();
    });
}

int BrowserAppDelegate::run(int argc, char* argv[]) {
    auto quitOnSignal = +[](gpointer data) {
        static_cast<BrowserAppDelegate*>(data)->requestQuit();
        return gboolean(G_SOURCE_CONTINUE);
    };
    g_unix_signal_add(SIGINT, quitOnSignal, this);
    g_unix_signal_add(SIGTERM, quitOnSignal, this);
    const int status = application_->run(argc, argv);
    if (launched_) willTerminate();
    return status;
}

BrowserWindows& BrowserAppDelegate::browsers() {
    if (browsers_) return *browsers_;
    // Before anything loads or saves: what killed saves left behind goes.
    removeInterruptedSaves(AtomicJSONFile::stateFolder(), isStateFileName);
    BrowserWindows::Services services;
    // Every window's size is saved at quit, not only when the window closes.
    services.frames = &WindowFrames::shared();
    try {
        services.primaryRepository = SessionRepository(SessionRepository::defaultFilePath());
    } catch (const std::exception&) {
    }
    services.websiteDataStore = defaultWebsiteDataStore();
    std::optional<AtomicJSONFile> downloadHistory;
    try {
        downloadHistory = AtomicJSONFile::inStateFolder(DownloadCoordinator::historyFileName,
                                                        DownloadCoordinator::historyMaximumBytes);
    } catch (const std::exception&) {
    }
    services.downloads = DownloadCoordinator::create(downloadsDirectory(), std::move(downloadHistory));
    services.blocker = std::make_shared<ContentBlocker>(ContentBlocker::bundledRules, ContentBlocker::defaultStore());
    services.application = application_.get();
    browsers_ = BrowserWindows::create(std::move(services));
    browsers_->menuKeyHandler = [this](MenuKey key) {
        if (key == MenuKey::quit) performMenuAction("quit");
        if (key == MenuKey::fillLogin) performMenuAction("fillLogin");
        // The window titles may have changed since the menu was built.
        if (key == MenuKey::showMenuBar && menuBuilt_) buildMainMenu();
    };
    browsers_->windowsChanged = [this] {
        if (menuBuilt_) buildMainMenu();
    };
    return *browsers_;
}

void BrowserAppDelegate::finishLaunching() {
    g_return_if_fail(isMainThread());
    launched_ = true;
    // The application stays when its last window closes; a new launch then
    // opens a window.
    application_->hold();
    auto& windows = browsers();
    const auto& stored = windows.preferences()->stored();
    applyAppearance(stored.appearance.value_or(AppAppearance::light));
    LanguageCenter::shared().setLanguage(stored.language.value_or(AppLanguage::en));
    installActions();
    buildMainMenu();
    windows.preferences()->languageObservers().add(languageObserver_, [this] { buildMainMenu(); });
    // Until the windows are up, the tabs that wake start loading once their
    // view is shown; the services' start lets any left waiting go.
    BrowserTab::holdFirstLoadsUntilShown(true);
    // The launch's own addresses (the open that follows start-up) go in
    // first; only then does the selected tab of each restored window load,
    // so a tab that lost the selection to them is never woken.
    windows.restoreWindows(RestoredTabWake::whenAsked);
    launchPending_ = true;
    // The rules compile off the main thread; the pages that load meanwhile
    // get them when they are ready.
    std::weak_ptr<BrowserWindows> weak = browsers_;
    const auto blocker = windows.blocker();
    blocker->prepare([weak, blocker] {
        auto windows = weak.lock();
        if (!windows) return;
        for (const auto& entry : windows->entries()) entry.controller->store()->reapplyContentRules();
        if (const auto& warning = blocker->warning.get())
            if (auto active = windows->activeController()) active->store()->notice.set(*warning);
    });
    // A start with neither an activation nor an open completes on the
    // loop's first turn.
    Glib::signal_idle().connect_once([this] { completeLaunch(); }, Glib::PRIORITY_HIGH);
}

void BrowserAppDelegate::completeLaunch() {
    if (!std::exchange(launchPending_, false)) return;
    auto& windows = browsers();
    // The pages start loading before the windows are realized, so the web
    // processes start up while the windows are built on screen.
    windows.wakeSelectedTabs();
    const auto active = windows.activeController();
    for (const auto& entry : windows.entries()) entry.controller->bringForward();
    if (active) active->bringForward();
    // Nothing of the rest is needed for the first paint: it waits until the
    // loop has nothing more urgent to do.
    Glib::signal_idle().connect_once([this] { startServices(); }, Glib::PRIORITY_LOW);
}

void BrowserAppDelegate::startServices() {
    servicesStarted_ = true;
    BrowserTab::holdFirstLoadsUntilShown(false);
    auto& windows = browsers();
    windows.sync()->syncNow();
    reportUpdateChecks(AppUpdater::shared());
    AppUpdater::shared().configure();
}

void BrowserAppDelegate::applicationActivityChanged() {
    bool anyActive = false;
    for (Gtk::Window* window : application_->get_windows())
        if (window->is_active()) anyActive = true;
    if (anyActive && !applicationActive_) {
        applicationActive_ = true;
        syncOnActivation();
        return;
    }
    if (!anyActive) {
        // Moving between two of our windows passes through a moment with
        // none active; only a lasting one counts as leaving the application.
        Glib::signal_idle().connect_once([this] {
            for (Gtk::Window* window : application_->get_windows())
                if (window->is_active()) return;
            applicationActive_ = false;
        });
    }
}

void BrowserAppDelegate::syncOnActivation() {
    // The first windows becoming active at start-up sync with the services.
    if (!browsers_ || !servicesStarted_) return;
    browsers_->sync()->syncNow();
}

void BrowserAppDelegate::showBrowser() {
    g_return_if_fail(isMainThread());
    auto& windows = browsers();
    if (windows.entries().empty()) windows.restoreWindows();
    if (auto active = windows.activeController()) active->bringForward();
}

void BrowserAppDelegate::ensureWindow() {
    if (!browsers().entries().empty()) return;
    showBrowser();
}

void BrowserAppDelegate::openURLs(const std::vector<std::string>& addresses) {
    g_return_if_fail(isMainThread());
    const auto accepted = acceptedOpenAddresses(addresses);
    if (accepted.empty()) return;
    ensureWindow();
    for (const auto& address : accepted)
        if (auto active = browsers().activeController()) active->store()->openTab(address);
    if (auto active = browsers().activeController()) active->bringForward();
}

void BrowserAppDelegate::requestQuit() {
    g_return_if_fail(isMainThread());
    if (preparingToTerminate_ || !browsers_) {
        if (!browsers_) application_->quit();
        return;
    }
    bool running = false;
    if (const auto& downloads = browsers_->downloads())
        for (const auto& record : downloads->records())
            if (record->state().kind() == DownloadRecord::State::Kind::running) running = true;
    if (!running) {
        browsers_->flush();
        terminate();
        return;
    }
    preparingToTerminate_ = true;
    std::weak_ptr<BrowserWindows> weak = browsers_;
    browsers_->downloads()->pauseForTermination([this, weak] {
        if (auto windows = weak.lock()) windows->flush();
        terminate();
    });
}

void BrowserAppDelegate::terminate() {
    if (logoutInhibit_) {
        application_->uninhibit(logoutInhibit_);
        logoutInhibit_ = 0;
    }
    application_->quit();
}

void BrowserAppDelegate::willTerminate() {
    if (browsers_) browsers_->shutdown();
}

}  // namespace norvale
