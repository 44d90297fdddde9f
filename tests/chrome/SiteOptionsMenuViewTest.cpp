// The site options menu of a failed 127.0.0.1 page, chosen from its popover
// in a real window: each item reaches the page's tab or the window model and
// does what it says.

#include "ChromeViewSupport.hpp"

#include "page/TabEngineFixtures.hpp"
#include "page/sheets/SheetHost.hpp"
#include "page/tab/BrowserTab.hpp"
#include "support/TempFolder.hpp"

#include <sys/stat.h>

using namespace norvale;
using namespace norvale::chrometest;
using test::FixtureServer;

namespace {

// An application of our own that writes the address it was given (or
// "opened") to `marker`; written aside and renamed, so the marker never
// exists half-written.
void installApplication(const test::TempStateHome& home, const std::string& desktopID, const std::string& marker) {
    const std::string script = home.dataHome() + "/" + desktopID + ".sh";
    test::writeFile(script, "#!/bin/sh\nprintf '%s' \"${1:-opened}\" > '" + marker + ".part' && mv '" + marker +
                                ".part' '" + marker + "'\n");
    ASSERT_EQ(chmod(script.c_str(), 0755), 0);
    ASSERT_EQ(g_mkdir_with_parents((home.dataHome() + "/applications").c_str(), 0700), 0);
    test::writeFile(home.dataHome() + "/applications/" + desktopID,
                    "[Desktop Entry]\nType=Application\nName=" + desktopID + "\nExec=" + script + " %u\n");
}

// The page has loaded in the engine (the tab's own title follows later,
// on the window's clock).
bool loaded(BrowserTab& tab) {
    WebKitWebView* view = tab.webView();
    return view && !tab.isLoading.get() && !webkit_web_view_is_loading(view) && webkit_web_view_get_title(view) &&
           std::string(webkit_web_view_get_title(view)) == "Site";
}

// Opens the menu's popover and presses the item, as a person does.
bool choose(ChromeWindow& chrome, SiteOptionsMenu& menu, std::size_t item) {
    menu.popup();
    chrome.settle();
    GtkPopover* popover = gtk_menu_button_get_popover(menu.gobj());
    GtkWidget* button =
        popover ? test::menuItemLabelled(GTK_WIDGET(popover), SiteOptionsMenu::itemTitles()[item]) : nullptr;
    if (!button || !gtk_widget_get_mapped(button)) return false;
    g_signal_emit_by_name(button, "clicked");
    chrome.settle();
    return true;
}

TEST(SiteOptionsMenuViewTest, EachItemOfTheFailureCardsMenuReachesThePageItWasMadeFor) {
    // Before anything reads the desktop's folders: the applications below
    // are the only other browser and the passwords application there are.
    test::TempStateHome home;
    const std::string browserMarker = home.dataHome() + "/browser-opened.txt";
    installApplication(home, "norvale-test-browser.desktop", browserMarker);
    const std::string config = g_getenv("XDG_CONFIG_HOME");
    ASSERT_EQ(g_mkdir_with_parents(config.c_str(), 0700), 0);
    // The desktop's settings tie the browser to web addresses (GIO reads a
    // desktop file's own types only through an index we do not build).
    const std::string handler =
        "x-scheme-handler/http=norvale-test-browser.desktop;\n"
        "x-scheme-handler/https=norvale-test-browser.desktop;\n";
    test::writeFile(config + "/mimeapps.list",
                    "[Added Associations]\n" + handler + "[Default Applications]\n" + handler);

    ensureChromeDisplay();
    FixtureServer server;
    bool down = false, setsCookie = true;
    server.route("/site", [&](const FixtureServer::Request&) {
        FixtureServer::Response response;
        if (down) {
            response.holdOpen = true;
            return response;
        }
        response.body = std::string("<title>Site</title><body><h1>Site</h1>") +
                        (setsCookie ? "<script>document.cookie = 'kept=1; max-age=3600';</script>" : "") + "</body>";
        return response;
    });
    const SavedTab saved = storetest::savedTab(server.url("/site"), "Site");
    ChromeWindow chrome(storetest::sessionOf({saved}, saved.id));
    BrowserRootView& root = *chrome.root;
    auto tab = chrome.store->selectedTab();
    ASSERT_TRUE(test::runMainLoopUntil([&] { return loaded(*tab); }, kWait));
    ASSERT_EQ(test::evaluate(tab->webView(), "document.cookie"), "kept=1");

    // The site goes down: the next load times out and the card shows.
    auto fail = [&] {
        down = true;
        if (!tab->isLoading.get()) tab->reload();
        const bool failed = test::runMainLoopUntil(
            [&] {
                chrome.fixture.clock.advance(BrowserTab::Delays().requestTimeout);
                return tab->failure.get().has_value();
            },
            kWait);
        chrome.settle();
        return failed && root.failureCard() && root.failureCard()->siteOptions();
    };
    ASSERT_TRUE(fail());
    SiteOptionsMenu* menu = root.failureCard()->siteOptions();
    for (std::size_t item = 0; item < 4; ++item) EXPECT_TRUE(menu->itemEnabled(item)) << item;

    // Blocking off for the site: the exception is kept and the page is
    // asked for again.
    const int asked = server.requestCount("/site");
    ASSERT_TRUE(choose(chrome, *menu, 0));
    EXPECT_EQ(chrome.fixture.preferences->stored().blockerExceptions, std::vector<std::string>{"127.0.0.1"});
    ASSERT_TRUE(test::runMainLoopUntil([&] { return server.requestCount("/site") == asked + 1; }, kWait));

    // Clearing the site's data asks on the window first; confirmed, the
    // cookie is gone and the page loads again.
    ASSERT_TRUE(fail());
    menu = root.failureCard()->siteOptions();
    ASSERT_TRUE(choose(chrome, *menu, 1));
    GtkWidget* dialog = test::waitForDialog(GTK_WIDGET(chrome.window.gobj()), kWait);
    ASSERT_TRUE(dialog);
    EXPECT_EQ(test::dialogTexts(dialog).first, "Delete site data for 127.0.0.1?");
    down = false;
    setsCookie = false;
    gtk_dialog_response(GTK_DIALOG(dialog), sheetresponse::firstButton);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return !tab->failure.get() && loaded(*tab); }, kWait));
    EXPECT_EQ(test::evaluate(tab->webView(), "document.cookie"), "");

    // The page in another browser: that browser is handed its address.
    ASSERT_TRUE(fail());
    menu = root.failureCard()->siteOptions();
    ASSERT_TRUE(choose(chrome, *menu, 2));
    ASSERT_TRUE(test::runMainLoopUntil([&] { return test::fileExists(browserMarker); }, kWait));
    EXPECT_EQ(test::readFile(browserMarker), server.url("/site"));

    // The desktop is asked for the passwords application; nothing is
    // reported. (The window's own desktop starts it: the app layer's.)
    const auto desktop = std::make_shared<storetest::TestDesktop>();
    chrome.store->desktop = desktop;
    ASSERT_TRUE(choose(chrome, *menu, 3));
    EXPECT_EQ(desktop->launched, std::vector<std::string>{"org.gnome.seahorse.Application.desktop"});
    chrome.settle();
    EXPECT_FALSE(chrome.store->notice.get());
}

}  // namespace
