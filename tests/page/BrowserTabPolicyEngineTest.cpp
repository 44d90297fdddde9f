// The tab's navigation policy and navigation events on the real engine,
// against pages served from 127.0.0.1: new windows, other applications'
// links, downloads, failures, a stopped web content process and visits.

#include "page/tab/BrowserTab.hpp"

#include "TabEngineFixtures.hpp"
#include "TabFixtures.hpp"
#include "foundation/AtomicJSONFile.hpp"
#include "page/sheets/SheetHost.hpp"
#include "services/downloads/DownloadCoordinator.hpp"
#include "support/Display.hpp"
#include "support/FixtureServer.hpp"
#include "support/TempFolder.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace norvale;
using test::evaluate;

namespace {

const double kWait = 60;  // an upper bound only

// What the owner callbacks were told.
struct Calls {
    // Each entry is the address, one space and the title, so a single string comparison checks
    // both, as in "<address> Page". With an empty title the entry ends in the space.
    std::vector<std::string> visits;
    // Two callbacks write here, and the first word tells them apart: "front " or "background "
    // from openInTab by its placement, "preview " from openInPreview. An empty list therefore
    // means that neither callback ran.
    std::vector<std::string> opened;
    // The callbacks capture this object's address, so it must stay where it is for as long as the
    // tab can call them. The tests wire it before ensureWebView(), so that the visits of the first
    // page are recorded too.
    void wire(BrowserTab& tab) {
        tab.didVisit = [this](const WebAddress& address, const std::string& title) {
            visits.push_back(address.text() + " " + title);
        };
        tab.openInTab = [this](const WebAddress& address, TabPlacement placement) {
            opened.push_back(std::string(placement == TabPlacement::background ? "background " : "front ") +
                             address.text());
        };
        tab.openInPreview = [this](const WebAddress& address) { opened.push_back("preview " + address.text()); };
    }
};

std::shared_ptr<DownloadCoordinator> makeDownloads(const test::TempFolder& folder) {
    return DownloadCoordinator::create(folder.path(), std::nullopt);
}

// Counts the POST requests that reach the server, since the title is "Welcome" both before and
// after a resend and cannot show whether the form was sent again.
TEST(BrowserTabPolicyEngineTest, AReloadOfAFormsAnswerAsksBeforeSendingItAgain) {
    test::ensureDisplay();
    test::FixtureServer server;
    test::FormPages pages;
    pages.serveOn(server);
    auto tab = test::makeEngineTab(server.url("/form"));
    tab->ensureWebView();
    // Dialogs are looked up on this window, so the tab has to be in it before anything can ask.
    test::ShownWindow shown(*tab);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return test::pageSettled(*tab, "Form"); }, kWait));
    // Submitting is the person's own doing: nothing is asked.
    evaluate(tab->webView(), "document.getElementById('m').submit(); true");
    ASSERT_TRUE(test::runMainLoopUntil([&] { return test::pageSettled(*tab, "Welcome"); }, kWait));
    EXPECT_TRUE(test::dialogsOn(shown.window).empty());
    // The later counts build on this one: still 1 after Cancel, 2 after Send, and still 2 after
    // going back.
    ASSERT_EQ(pages.count("POST /login"), 1);

    // A reload asks; Cancel, the default, keeps the page and sends nothing.
    webkit_web_view_reload(tab->webView());
    GtkWidget* dialog = test::waitForDialog(shown.window);
    ASSERT_TRUE(dialog);
    EXPECT_EQ(test::dialogTexts(dialog).first, "Send the form again?");
    gtk_dialog_response(GTK_DIALOG(dialog), sheetresponse::firstButton);
    // That nothing was sent cannot be waited for as a condition, so the main loop runs for half a
    // second to give an unwanted request time to arrive before the count is read.
    test::spinMainLoop(0.5);
    EXPECT_EQ(pages.count("POST /login"), 1);
    EXPECT_EQ(tab->title.get(), "Welcome");

    // Send posts it again.
    webkit_web_view_reload(tab->webView());
    dialog = test::waitForDialog(shown.window);
    ASSERT_TRUE(dialog);
    gtk_dialog_response(GTK_DIALOG(dialog), sheetresponse::secondButton);
    // The count comes first because the old page already has the title "Welcome": waiting for the
    // title alone could succeed before the second post has gone out.
    ASSERT_TRUE(test::runMainLoopUntil([&] { return pages.count("POST /login") == 2; }, kWait));
    ASSERT_TRUE(test::runMainLoopUntil([&] { return test::pageSettled(*tab, "Welcome"); }, kWait));

    // Back onto the answer from a later page: it comes from memory, or the
    // person is asked first; it is never posted silently.
    tab->navigate(*WebAddress::parse(server.url("/after")));
    ASSERT_TRUE(test::runMainLoopUntil([&] { return test::pageSettled(*tab, "After"); }, kWait));
    webkit_web_view_go_back(tab->webView());
    // Either outcome ends the wait, because whether the answer is still in memory is up to the
    // engine.
    ASSERT_TRUE(test::runMainLoopUntil(
        [&] { return !test::dialogsOn(shown.window).empty() || test::pageSettled(*tab, "Welcome"); }, kWait));
    // If the question came up, it is answered with Cancel. Both paths then have to leave the count
    // at 2.
    if (auto asked = test::dialogsOn(shown.window); !asked.empty())
        gtk_dialog_response(GTK_DIALOG(asked.front()), sheetresponse::firstButton);
    test::spinMainLoop(0.5);
    EXPECT_EQ(pages.count("POST /login"), 2);
}

TEST(BrowserTabPolicyEngineTest, AWindowOpenWithoutAGestureOpensNothing) {
    test::ensureDisplay();
    test::FixtureServer server;
    server.serve("/target", "<title>Target</title>");
    // The call runs from a timer and not from a click, so the page has no user gesture to show for
    // it. The outcome is stored as a string in window.opened, where the test can read it later.
    server.serve("/opener", R"(<title>Opener</title><script>
      setTimeout(() => { window.opened = window.open('/target') ? 'opened' : 'refused'; }, 0);
    </script>)");
    auto tab = test::makeEngineTab(server.url("/opener"));
    Calls calls;
    calls.wire(*tab);
    tab->ensureWebView();
    test::ShownWindow shown(*tab);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return test::pageSettled(*tab, "Opener"); }, kWait));
    ASSERT_TRUE(
        test::runMainLoopUntil([&] { return evaluate(tab->webView(), "window.opened ?? null").is_string(); }, kWait));
    EXPECT_EQ(evaluate(tab->webView(), "window.opened"), "refused");
    EXPECT_TRUE(calls.opened.empty());
    EXPECT_TRUE(tab->popups().empty());
    // Besides the refusal seen by the script, no callback ran, no popup exists and the server was
    // never asked for the target.
    EXPECT_EQ(server.requestCount("/target"), 0);
}

TEST(BrowserTabPolicyEngineTest, ALinkToAnotherApplicationGoesToTheOpener) {
    test::ensureDisplay();
    test::FixtureServer server;
    server.serve("/mail", "<title>Mail</title><a id='mail' href='mailto:someone@example.com'>write</a>");
    auto tab = test::makeEngineTab(server.url("/mail"));
    tab->ensureWebView();
    test::ShownWindow shown(*tab);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return test::pageSettled(*tab, "Mail"); }, kWait));
    evaluate(tab->webView(), "document.getElementById('mail').click(); true");
    // The opener asks, or says that no application takes the link.
    ASSERT_TRUE(test::runMainLoopUntil([&] { return tab->externalLinks().isShowingSheet(); }, kWait));
    GtkWidget* sheet = test::waitForDialog(shown.window);
    ASSERT_TRUE(sheet);
    // Only a word is checked, since the sheet's text depends on whether some application on this
    // machine takes mailto links.
    EXPECT_NE(test::dialogTexts(sheet).first.find("application"), std::string::npos);
    // The page's own address stays and no failure is set: handing a link over must not look like a
    // navigation of the tab.
    EXPECT_EQ(tab->url.get()->text(), server.url("/mail"));
    EXPECT_FALSE(tab->failure.get());
}

TEST(BrowserTabPolicyEngineTest, WhatThePageCannotShowIsDownloaded) {
    test::ensureDisplay();
    // Declared before the coordinator and the tab, so the folder is destroyed after them.
    test::TempFolder folder;
    auto downloads = makeDownloads(folder);
    test::FixtureServer server;
    // The length is given by hand: four leading bytes and the eleven characters of " not really"
    // make 15. It has to change together with the text.
    server.serve("/archive.zip", std::string("PK\x03\x04 not really", 15), "application/zip");
    // The download attribute on the link asks for the blob to be saved under that name instead of
    // opened. The function returns true so that evaluating the call yields a plain value.
    server.serve("/page", R"(<title>Page</title><script>
      window.saveBlob = () => {
        const link = document.createElement('a');
        link.href = URL.createObjectURL(new Blob(['blob contents'], {type: 'application/octet-stream'}));
        link.download = 'note.bin';
        document.body.appendChild(link);
        link.click();
        return true;
      };
    </script>)");
    auto tab = test::makeEngineTab(server.url("/page"), {.downloads = downloads});
    Calls calls;
    calls.wire(*tab);
    tab->ensureWebView();
    ASSERT_TRUE(test::runMainLoopUntil([&] { return test::pageSettled(*tab, "Page"); }, kWait));
    // Taken once the page has settled, so that the comparison after the archive shows whether the
    // download was counted as a visit.
    const std::size_t visits = calls.visits.size();

    // A response of a type the view cannot show goes to the coordinator;
    // the page stays, with no failure and no visit.
    tab->navigate(*WebAddress::parse(server.url("/archive.zip")));
    ASSERT_TRUE(test::runMainLoopUntil([&] { return downloads->records().size() == 1; }, kWait));
    auto archive = downloads->records().back();
    // A record is listed before its transfer is necessarily complete, so its state is waited for
    // separately, along with the end of the tab's loading.
    ASSERT_TRUE(test::runMainLoopUntil(
        [&] { return archive->state() == DownloadRecord::State::finished() && !tab->isLoading.get(); }, kWait));
    EXPECT_EQ(archive->sourceURL(), server.url("/archive.zip"));
    EXPECT_FALSE(tab->failure.get());
    EXPECT_EQ(calls.visits.size(), visits);

    // A blob made by the page is saved with its contents.
    tab->navigate(*WebAddress::parse(server.url("/page")));
    ASSERT_TRUE(test::runMainLoopUntil([&] { return test::pageSettled(*tab, "Page"); }, kWait));
    evaluate(tab->webView(), "window.saveBlob()");
    ASSERT_TRUE(test::runMainLoopUntil([&] { return downloads->records().size() == 2; }, kWait));
    // The wait above saw the list grow from one record to two, and the last one is taken as the
    // blob's.
    auto blob = downloads->records().back();
    ASSERT_TRUE(test::runMainLoopUntil([&] { return blob->state() == DownloadRecord::State::finished(); }, kWait));
    // Checked with an assertion because the next line dereferences it.
    ASSERT_TRUE(blob->destination());
    EXPECT_EQ(test::readFile(*blob->destination()), "blob contents");
}

TEST(BrowserTabPolicyEngineTest, WithoutDownloadsTheTabSaysSo) {
    test::ensureDisplay();
    test::FixtureServer server;
    server.serve("/archive.zip", "PK", "application/zip");
    server.serve("/page", "<title>Page</title><a id='data' href='data:text/plain,hello'>data</a>");
    // No coordinator is passed here, unlike in the test above, so the tab has to report what it
    // cannot show as a failure of its own.
    auto tab = test::makeEngineTab(server.url("/page"));
    tab->ensureWebView();
    ASSERT_TRUE(test::runMainLoopUntil([&] { return test::pageSettled(*tab, "Page"); }, kWait));
    tab->navigate(*WebAddress::parse(server.url("/archive.zip")));
    ASSERT_TRUE(test::runMainLoopUntil([&] { return tab->failure.get().has_value() && !tab->isLoading.get(); }, kWait));
    EXPECT_EQ(*tab->failure.get(), "This kind of file cannot be displayed, and downloads are off for this session.");

    tab->navigate(*WebAddress::parse(server.url("/page")));
    // The wait includes the old failure being gone. Otherwise the wait after the click would be
    // satisfied at once by the archive's message.
    ASSERT_TRUE(test::runMainLoopUntil([&] { return test::pageSettled(*tab, "Page") && !tab->failure.get(); }, kWait));
    evaluate(tab->webView(), "document.getElementById('data').click(); true");
    ASSERT_TRUE(test::runMainLoopUntil([&] { return tab->failure.get().has_value(); }, kWait));
    EXPECT_EQ(*tab->failure.get(), "This kind of link cannot be opened here.");
}

TEST(BrowserTabPolicyEngineTest, FailuresAndVisits) {
    test::ensureDisplay();
    test::FixtureServer server;
    test::FixtureServer::Response missing;
    missing.status = 404;
    missing.body = "<title>Missing</title><p>not here</p>";
    // The route captures its own copy of the response, so it does not depend on the local
    // variable.
    server.route("/missing", [missing](const test::FixtureServer::Request&) { return missing; });
    server.serve("/page", "<title>Page</title>");
    // A port that refuses: a server that has gone.
    std::string refused;
    {
        // The inner scope destroys this server before the tab uses the address. What remains is a
        // well-formed URL with no fixture server behind it, and the string outlives the scope.
        test::FixtureServer gone;
        refused = gone.url("/nothing");
    }
    auto tab = test::makeEngineTab(server.url("/page"));
    Calls calls;
    calls.wire(*tab);
    tab->ensureWebView();
    // The engine may name the title only after the load finished: then the
    // visit is reported again with it.
    ASSERT_TRUE(test::runMainLoopUntil(
        [&] {
            return test::pageSettled(*tab, "Page") && !calls.visits.empty() &&
                   calls.visits.back() == server.url("/page") + " Page";
        },
        kWait));
    // One entry if the title was known when the load finished, two if it came later and the visit
    // was reported again.
    ASSERT_LE(calls.visits.size(), 2u);

    // A later title of the visited page is one more visit.
    const std::size_t loaded = calls.visits.size();
    evaluate(tab->webView(), "document.title = 'Renamed'; true");
    ASSERT_TRUE(test::runMainLoopUntil([&] { return calls.visits.size() == loaded + 1; }, kWait));
    EXPECT_EQ(calls.visits.back(), server.url("/page") + " Renamed");

    // A 404 is a page like any other.
    tab->navigate(*WebAddress::parse(server.url("/missing")));
    ASSERT_TRUE(test::runMainLoopUntil([&] { return test::pageSettled(*tab, "Missing"); }, kWait));
    EXPECT_FALSE(tab->failure.get());
    EXPECT_EQ(calls.visits.back(), server.url("/missing") + " Missing");

    // A refused connection shows the engine's description, keeps the address
    // that failed, and is no visit.
    const std::size_t visits = calls.visits.size();
    tab->navigate(*WebAddress::parse(refused));
    ASSERT_TRUE(test::runMainLoopUntil([&] { return tab->failure.get().has_value() && !tab->isLoading.get(); }, kWait));
    // The wording comes from the engine, so only its presence is checked.
    EXPECT_FALSE(tab->failure.get()->empty());
    EXPECT_EQ(tab->url.get()->text(), refused);
    // Gives a late visit report time to arrive before the count is compared.
    test::spinMainLoop(0.2);
    EXPECT_EQ(calls.visits.size(), visits);
}

TEST(BrowserTabPolicyEngineTest, AStoppedWebProcessShowsItsTextAndAReloadRecovers) {
    test::ensureDisplay();
    test::FixtureServer server;
    server.serve("/page", "<title>Page</title>");
    auto tab = test::makeEngineTab(server.url("/page"));
    tab->ensureWebView();
    ASSERT_TRUE(test::runMainLoopUntil([&] { return test::pageSettled(*tab, "Page"); }, kWait));
    webkit_web_view_terminate_web_process(tab->webView());
    ASSERT_TRUE(test::runMainLoopUntil([&] { return tab->failure.get().has_value(); }, kWait));
    EXPECT_EQ(*tab->failure.get(), "The web content process stopped. You can reload the page.");
    EXPECT_FALSE(tab->isLoading.get());

    tab->reload();
    // Checked before the main loop runs again, so reload() itself has to clear the message and not
    // the load that follows.
    EXPECT_FALSE(tab->failure.get());
    // The title could still be the one from before the stop. The second request for the page
    // proves that it was really loaded again.
    ASSERT_TRUE(test::runMainLoopUntil(
        [&] { return test::pageSettled(*tab, "Page") && server.requestCount("/page") == 2; }, kWait));
    // A script can only answer if a web process is running again, which the tab's own title would
    // not show.
    EXPECT_EQ(evaluate(tab->webView(), "document.title"), "Page");
    EXPECT_FALSE(tab->failure.get());
}

// Records what the tab asked for, and finds nothing.
class AskedFavicons : public FaviconLoading {
public:
    // One inner list per request, in the order of the requests, with the candidates in the order
    // the tab gave them.
    std::vector<std::vector<std::string>> asked;
    // The cancellable is ignored. The callback is passed on to the shared loader without icons,
    // with an empty candidate list because the real one has been moved into the record.
    void image(std::vector<std::string> candidates, GCancellable*, std::function<void(FaviconImage)> done) override {
        asked.push_back(std::move(candidates));
        test::NoFavicons::shared().image({}, nullptr, std::move(done));
    }
};

TEST(BrowserTabPolicyEngineTest, AFinishedPageLooksForItsIcons) {
    test::ensureDisplay();
    test::FixtureServer server;
    // Each link is a case of its own: a plain icon, a touch icon, a rel in mixed case with a
    // relative address and a fragment, a media query that no ordinary window meets, and an empty
    // address.
    server.serve("/icons", R"HTML(<title>Icons</title>
      <link rel="icon" href="/first.png">
      <link rel="apple-touch-icon" href="/touch.png">
      <link rel="Shortcut ICON" href="second.png#part">
      <link rel="icon" media="(min-width: 100000px)" href="/narrow.png">
      <link rel="icon" href="">)HTML");
    server.serve("/plain", "<title>Plain</title>");
    // The tab is given this loader by reference, so it is declared first and destroyed last.
    AskedFavicons favicons;
    SavedTab saved;
    saved.id = Uuid::random();
    saved.url = server.url("/icons");
    BrowserTab tab(saved, test::ephemeralSession(), favicons, nullptr, nullptr, nullptr);
    tab.ensureWebView();
    ASSERT_TRUE(test::runMainLoopUntil([&] { return favicons.asked.size() == 1; }, kWait));
    // The two usable links keep their page order. "second.png#part" is resolved against the page
    // and loses its fragment, the touch icon, the narrow one and the empty one are left out, and
    // the site's /favicon.ico comes last as the fallback.
    EXPECT_EQ(favicons.asked[0], (std::vector<std::string>{server.url("/first.png"), server.url("/second.png"),
                                                           server.url("/favicon.ico")}));

    // A page without icon links still gets its site's icon.
    tab.navigate(*WebAddress::parse(server.url("/plain")));
    ASSERT_TRUE(test::runMainLoopUntil([&] { return favicons.asked.size() == 2; }, kWait));
    EXPECT_EQ(favicons.asked[1], std::vector<std::string>{server.url("/favicon.ico")});
}

}  // namespace
