// The tab without its web view: the record it is made from and saved as, the
// script messages it accepts, local documents, titles, and a closed tab.

#include "page/tab/BrowserTab.hpp"

#include "TabFixtures.hpp"
#include "foundation/Language.hpp"
#include "page/documents/LocalDocument.hpp"
#include "support/FixtureServer.hpp"
#include "support/TempFolder.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>

using namespace norvale;

namespace {

// Every tab gets an ephemeral session of its own. The scheduler goes in by reference, so each test
// declares its clock before its tab and the tab is destroyed first.
std::unique_ptr<BrowserTab> makeTab(const SavedTab& saved, Scheduler& scheduler) {
    return std::make_unique<BrowserTab>(saved, test::ephemeralSession(), test::NoFavicons::shared(), nullptr, nullptr,
                                        nullptr, scheduler);
}

// Sets only the id, title and address. Zoom, pinning, group, bookmarks and history keep their
// defaults, so a case shows just the fields it changes. Each call makes a new id.
SavedTab page(std::string url = "https://example.com/a") {
    SavedTab saved;
    saved.id = Uuid::random();
    saved.title = "Example";
    saved.url = std::move(url);
    return saved;
}

// Counts pieces, not bytes: 600 times "ş" is 600 characters but 1200 bytes in UTF-8, which tells a
// title cut by characters from one cut by bytes.
std::string repeated(std::string_view piece, std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) out += piece;
    return out;
}

// The path must be absolute, since g_filename_to_uri gives null for a relative one and a string
// cannot be made from null. Characters with a meaning in an address are escaped.
std::string fileURL(const std::string& path) {
    GMallocHolder<char> uri(g_filename_to_uri(path.c_str(), nullptr, nullptr));
    return uri.get();
}

// Each case takes a record through a tab and back: change the record, make a tab from it, then
// compare what the tab saves with the record as it should have become.
TEST(BrowserTabTest, RestoresAndSavesItsRecord) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const std::string longTitle = repeated("ş", 600);
    // `given` changes the record before the tab is made; `saved` changes a copy of that same
    // record into the expected result. An empty `saved` therefore means that the record must come
    // back unchanged.
    struct Case {
        const char* name;
        std::function<void(SavedTab&)> given;
        double zoom;
        std::function<void(SavedTab&)> saved;  // applied to the given record
    };
    // Finite zooms are held between 0.25 and 5, while NaN and the infinities fall back to 1
    // instead of a limit. A zoom of 1 is saved as absent, as is `pinned` when false. The two sizes
    // of history sit on either side of the 32768 byte limit, so a change of that limit in either
    // direction fails a case.
    const Case cases[] = {
        {"zoom 0.1 is raised to 0.25", [](SavedTab& t) { t.zoom = 0.1; }, 0.25, [](SavedTab& t) { t.zoom = 0.25; }},
        {"zoom 7 is cut to 5", [](SavedTab& t) { t.zoom = 7; }, 5, [](SavedTab& t) { t.zoom = 5; }},
        {"zoom NaN gives 1", [&](SavedTab& t) { t.zoom = nan; }, 1, [](SavedTab& t) { t.zoom.reset(); }},
        {"zoom infinity gives 1", [&](SavedTab& t) { t.zoom = inf; }, 1, [](SavedTab& t) { t.zoom.reset(); }},
        {"zoom minus infinity gives 1", [&](SavedTab& t) { t.zoom = -inf; }, 1, [](SavedTab& t) { t.zoom.reset(); }},
        {"no zoom is 1 and saves none", [](SavedTab&) {}, 1, [](SavedTab&) {}},
        {"zoom 1 saves none", [](SavedTab& t) { t.zoom = 1; }, 1, [](SavedTab& t) { t.zoom.reset(); }},
        {"zoom 1.5 saves 1.5", [](SavedTab& t) { t.zoom = 1.5; }, 1.5, [](SavedTab&) {}},
        {"the largest history within 32768 bytes is kept",
         [](SavedTab& t) { t.interactionState = test::historyNear(32'768, test::Side::atMost); }, 1,
         [](SavedTab&) {}},
        {"a history over 32768 bytes is dropped",
         [](SavedTab& t) { t.interactionState = test::historyNear(32'768, test::Side::above); }, 1,
         [](SavedTab& t) { t.interactionState.reset(); }},
        {"a form body and field state are left out of the history",
         [](SavedTab& t) { t.interactionState = test::historyBytes({.body = "pass=secret", .fieldState = "typed"}); },
         1, [](SavedTab& t) { t.interactionState = test::historyBytes(); }},
        {"history of another version is dropped",
         [](SavedTab& t) { t.interactionState = test::historyBytes({.version = 3}); }, 1,
         [](SavedTab& t) { t.interactionState.reset(); }},
        {"history the engine did not write is dropped", [](SavedTab& t) { t.interactionState = Bytes{9, 9}; }, 1,
         [](SavedTab& t) { t.interactionState.reset(); }},
        {"title of 600 characters saves its first 512", [&](SavedTab& t) { t.title = longTitle; }, 1,
         [](SavedTab& t) { t.title = repeated("ş", 512); }},
        {"pinned false saves as absent", [](SavedTab& t) { t.pinned = false; }, 1,
         [](SavedTab& t) { t.pinned.reset(); }},
        {"pinned, group and name are kept",
         [](SavedTab& t) {
             t.pinned = true;
             t.groupID = Uuid::random();
             // An empty name is a name: it must come back as "" and not turn into an absent one,
             // because the two give different display titles.
             t.customTitle = "";
         },
         1, [](SavedTab&) {}},
        {"an address that does not parse gives none", [](SavedTab& t) { t.url = "https://exa mple.com/"; }, 1,
         [](SavedTab& t) { t.url.reset(); }},
        {"a web page keeps no file bookmarks",
         [](SavedTab& t) {
             t.fileBookmark = Bytes{'/', 'x'};
         },
         1, [](SavedTab& t) { t.fileBookmark.reset(); }},
        {"a local file saves no history and keeps its restored bookmarks",
         [](SavedTab& t) {
             // The file need not exist. The tab is only made from the record and never loaded, so
             // the bookmarks have to come through without the file being read.
             t.url = "file:///nowhere/notes.txt";
             t.interactionState = Bytes{1, 2, 3};
             t.fileBookmark = Bytes{'/', 'n', 'o', 'w', 'h', 'e', 'r', 'e'};
             t.folderBookmark = Bytes{'/'};
         },
         1, [](SavedTab& t) { t.interactionState.reset(); }},
    };
    ManualScheduler clock;
    for (const auto& c : cases) {
        SavedTab given = page();
        // Every record starts with a history the tab accepts, so cases that leave it alone also
        // check that it is saved. It is set before `given` runs, which may replace or spoil it.
        given.interactionState = test::historyBytes();
        c.given(given);
        auto tab = makeTab(given, clock);
        EXPECT_EQ(tab->zoom.get(), c.zoom) << c.name;
        // The title is compared with the uncut one: for 600 characters the tab itself holds all
        // 600, and only the saved record is cut to 512.
        EXPECT_EQ(tab->title.get(), given.title) << c.name;
        // Starting from the given record makes the comparison cover every field, so a case also
        // fails when the tab alters something it does not mention.
        SavedTab expected = given;
        c.saved(expected);
        EXPECT_EQ(tab->savedTab(), expected) << c.name;
    }
}

TEST(BrowserTabTest, ANewTabIsAsleepAndIdle) {
    ManualScheduler clock;
    auto tab = makeTab(page(), clock);
    EXPECT_EQ(tab->webView(), nullptr);
    EXPECT_FALSE(tab->isLoading.get());
    EXPECT_EQ(tab->progress.get(), 0);
    EXPECT_FALSE(tab->canGoBack.get());
    EXPECT_EQ(tab->security.get(), PageSecurity::unknown);
    EXPECT_EQ(tab->media.get(), TabMedia::silent);
    // The address comes from the record alone and is there to show before any web view is made.
    EXPECT_EQ(tab->url.get()->text(), "https://example.com/a");
    EXPECT_FALSE(tab->pinned.get());
    // Making a tab must not start a timer; one would be waiting in the manual clock.
    EXPECT_EQ(clock.pendingCount(), 0u);

    // Asking an asleep tab to sleep, or to refresh its media, does nothing more.
    tab->media.set(TabMedia::playing);
    // The state was set to playing by hand. With no web view to ask, the refresh has to fall back
    // to silent and not keep the old value.
    tab->refreshMediaState();
    EXPECT_EQ(tab->media.get(), TabMedia::silent);
    int changes = 0;
    // Attached only after the media changes above, so that the count covers the call to
    // `sleepIfIdle` and nothing else.
    tab->didChange = [&] { ++changes; };
    tab->sleepIfIdle([] { return true; });
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(tab->webView(), nullptr);
}

// The refusal is checked without running the main loop or moving the clock, so the message must be
// set within the call, and no login operation may be left marked as running.
TEST(BrowserTabTest, ALoginCommandOnASleepingTabIsRefusedAtOnce) {
    ManualScheduler clock;
    auto tab = makeTab(page(), clock);
    tab->performLoginAction(LoginAction::fill);
    EXPECT_EQ(tab->loadIssue.get(), "Open a fully loaded, secure HTTPS login page first.");
    EXPECT_FALSE(tab->loginOperationInProgress());
}

// Sends each message to a fresh tab and records what it asks to open. A refused message must leave
// both callbacks untouched, with no partial result.
TEST(BrowserTabTest, ModifiedClickMessagesAreCheckedBeforeAnythingOpens) {
    test::TempFolder folder;
    test::writeFile(folder.file("local.html"), "<p>local</p>");
    const std::string localLink = fileURL(folder.file("local.html"));
    const std::string web = "https://example.com/next";
    // `fromLocalFilePage` goes into the message, while `showsDocument` decides whether the tab
    // loads a local file first. They are separate because a file link is accepted only when both
    // hold, and each is tried alone.
    struct Case {
        const char* name;
        json::Json body;
        bool fromLocalFilePage;
        bool showsDocument;
        const char* opened;  // "tab", "preview" or none
    };
    const Case cases[] = {
        {"a background tab", {{"url", web}, {"preview", false}}, false, false, "tab"},
        {"a preview", {{"url", web}, {"preview", true}}, false, false, "preview"},
        {"a body that is not a dictionary", json::Json(web), false, false, nullptr},
        {"a list", json::Json::array({web, false}), false, false, nullptr},
        {"no url", {{"preview", false}}, false, false, nullptr},
        {"a url that is not text", {{"url", 5}, {"preview", false}}, false, false, nullptr},
        {"a url of 8193 characters",
         {{"url", "https://example.com/" + std::string(8193 - 20, 'a')}, {"preview", false}},
         false,
         false,
         nullptr},
        {"a url of 8192 characters",
         {{"url", "https://example.com/" + std::string(8192 - 20, 'a')}, {"preview", false}},
         false,
         false,
         "tab"},
        {"a preview flag that is not a Boolean", {{"url", web}, {"preview", "yes"}}, false, false, nullptr},
        {"a preview flag of 1", {{"url", web}, {"preview", 1}}, false, false, nullptr},
        {"no preview flag", {{"url", web}}, false, false, nullptr},
        {"a mail address", {{"url", "mailto:a@example.com"}, {"preview", false}}, false, false, nullptr},
        {"a script address", {{"url", "javascript:alert(1)"}, {"preview", false}}, false, false, nullptr},
        {"a web address with a password",
         {{"url", "https://a:b@example.com/"}, {"preview", false}},
         false,
         false,
         nullptr},
        {"a file link from a web page", {{"url", localLink}, {"preview", false}}, false, true, nullptr},
        {"a file link without a shown document", {{"url", localLink}, {"preview", false}}, true, false, nullptr},
        {"a file link from a shown local page", {{"url", localLink}, {"preview", false}}, true, true, "tab"},
    };
    ManualScheduler clock;
    for (const auto& c : cases) {
        auto tab = makeTab(page(), clock);
        // Puts a document into the tab before the callbacks are set, so that this load cannot be
        // mistaken for the click's result.
        if (c.showsDocument) tab->load(*WebAddress::parse(localLink));
        std::vector<std::string> opened;
        tab->openInTab = [&](const WebAddress& address, TabPlacement placement) {
            // A modified click must not take the user away from the page, so a tab it opens is
            // placed in the background.
            EXPECT_EQ(placement, TabPlacement::background) << c.name;
            opened.push_back("tab " + address.text());
        };
        tab->openInPreview = [&](const WebAddress& address) { opened.push_back("preview " + address.text()); };
        tab->handleScriptMessage({"modifiedLinkClick", c.body, c.fromLocalFilePage, false});
        if (!c.opened) {
            EXPECT_TRUE(opened.empty()) << c.name;
        } else {
            ASSERT_EQ(opened.size(), 1u) << c.name;
            EXPECT_EQ(opened[0], std::string(c.opened) + " " + c.body["url"].get<std::string>()) << c.name;
        }
    }

    // A click with Super held, which the page cannot see, opens nothing.
    auto tab = makeTab(page(), clock);
    bool opened = false;
    tab->openInTab = [&](const WebAddress&, TabPlacement) { opened = true; };
    // The last field is the held Super key. The body is the one that opens a tab in the first case
    // of the table, so that field alone makes the difference.
    tab->handleScriptMessage({"modifiedLinkClick", {{"url", web}, {"preview", false}}, false, true});
    EXPECT_FALSE(opened);
}

// The first half shows which messages change the tab and which are ignored; the second closes the
// tab and repeats calls that would work on an open one.
TEST(BrowserTabTest, OtherMessagesAndAClosedTab) {
    ManualScheduler clock;
    auto tab = makeTab(page(), clock);
    tab->handleScriptMessage({"tovelConsole", {{"level", "warn"}, {"text", "careful"}, {"page", "x"}}, false});
    // A console message whose body is not a dictionary is dropped, which leaves the one entry from
    // the line before.
    tab->handleScriptMessage({"tovelConsole", json::Json("not a line"), false});
    ASSERT_EQ(tab->console().entries().size(), 1u);
    EXPECT_EQ(tab->console().entries()[0].level, PageConsole::Level::warn);
    // The body would be a valid click, but the name decides: an unknown one is ignored whatever it
    // carries.
    tab->handleScriptMessage({"somethingElse", {{"url", "https://example.com/"}, {"preview", false}}, false});
    EXPECT_FALSE(tab->hasEditedForm.get());
    // This message carries a bare Boolean, not a dictionary, and sets `hasEditedForm`.
    tab->handleScriptMessage({"sleepGuard", true, false});
    EXPECT_TRUE(tab->hasEditedForm.get());

    // One counter serves all four callbacks. They are set before `dispose`, so the zero at the end
    // means that neither closing the tab nor the calls after it reached any of them.
    int calls = 0;
    tab->didChange = [&] { ++calls; };
    tab->openInTab = [&](const WebAddress&, TabPlacement) { ++calls; };
    tab->openInPreview = [&](const WebAddress&) { ++calls; };
    tab->didVisit = [&](const WebAddress&, const std::string&) { ++calls; };
    tab->dispose();
    EXPECT_TRUE(tab->isDisposed());
    EXPECT_TRUE(tab->console().entries().empty());
    // Closing must empty the callbacks, not just stop calling them. These ones capture a local
    // variable by reference, and one kept by a closed tab could outlive what it refers to.
    EXPECT_FALSE(tab->didChange || tab->openInTab || tab->openInPreview || tab->didVisit);

    // Closed for good: no messages, no web view, no navigation.
    tab->handleScriptMessage({"tovelConsole", {{"text", "late"}}, false});
    EXPECT_TRUE(tab->console().entries().empty());
    const Date before = tab->lastActivated.get();
    tab->ensureWebView();
    // Asking a closed tab for its web view makes none, and it must not move the activation time
    // backwards either.
    EXPECT_GE(tab->lastActivated.get(), before);
    EXPECT_EQ(tab->webView(), nullptr);
    tab->navigate(*WebAddress::parse("https://example.com/other"));
    EXPECT_EQ(tab->webView(), nullptr);
    // The refused navigation leaves the address alone as well, so the tab does not claim a page it
    // never opened.
    EXPECT_EQ(tab->url.get()->text(), "https://example.com/a");
    EXPECT_EQ(calls, 0);
}

// Follows local files through loading, reuse from the cache, the saved record, the cache's limit
// and the return to a web address.
TEST(BrowserTabTest, LocalTextFilesOpenAsDocumentsAndAreCached) {
    test::TempFolder folder;
    ManualScheduler clock;
    auto tab = makeTab(page(), clock);
    // Seventeen files are one more than the sixteen documents the tab keeps, which is what brings
    // the limit into play.
    for (int i = 0; i < 17; ++i) test::writeFile(folder.file("note" + std::to_string(i) + ".txt"), "text");
    int documentChanges = 0;
    auto observer = tab->document.observe([&] { ++documentChanges; });

    const auto first = *WebAddress::parse(fileURL(folder.file("note0.txt")));
    tab->load(first);
    ASSERT_TRUE(tab->document.get());
    EXPECT_EQ(tab->document.get()->content().kind, LocalDocument::Content::Kind::text);
    EXPECT_EQ(tab->title.get(), "note0.txt");
    EXPECT_EQ(tab->url.get()->text(), first.text());
    EXPECT_FALSE(tab->isLoading.get());
    // Checked right after `load` with no main loop run, so a local file is finished when the call
    // returns: not loading, with progress already at 1.
    EXPECT_EQ(tab->progress.get(), 1);
    EXPECT_FALSE(tab->canGoBack.get() || tab->canGoForward.get());
    EXPECT_EQ(tab->security.get(), PageSecurity::unknown);

    // The same file again, spelled differently and with an anchor: the same
    // document, not read again (the file is gone and it still shows text).
    const auto* shown = tab->document.get().get();
    // With the file removed, reading it again could not give its text, so a text result has to
    // come from the cache.
    std::filesystem::remove(folder.file("note0.txt"));
    tab->load(*WebAddress::parse(fileURL(folder.path() + "/./note0.txt") + "#top"));
    EXPECT_EQ(tab->document.get().get(), shown);
    EXPECT_EQ(tab->document.get()->content().kind, LocalDocument::Content::Kind::text);
    EXPECT_EQ(documentChanges, 2);  // the same document assigned again still notifies

    // Its bookmark is saved; a local file saves no history.
    const SavedTab saved = tab->savedTab();
    ASSERT_TRUE(saved.fileBookmark);
    EXPECT_EQ(std::string(saved.fileBookmark->begin(), saved.fileBookmark->end()), folder.file("note0.txt"));
    EXPECT_FALSE(saved.interactionState);

    // Together with note0, still cached from before, these fifteen bring the cache to exactly
    // sixteen, and nothing is dropped yet.
    for (int i = 1; i < 16; ++i)
        tab->load(*WebAddress::parse(fileURL(folder.file("note" + std::to_string(i) + ".txt"))));
    EXPECT_EQ(tab->localDocuments().size(), 16u);
    tab->load(*WebAddress::parse(fileURL(folder.file("note16.txt"))));
    // The seventeenth document does not push out just the oldest: the cache is emptied and holds
    // only the new one. Pointers taken from it earlier, such as `shown`, must not be used after
    // this.
    EXPECT_EQ(tab->localDocuments().size(), 1u);

    // A web address drops the document.
    tab->load(*WebAddress::parse("https://example.com/b"));
    EXPECT_FALSE(tab->document.get());
    EXPECT_EQ(tab->url.get()->text(), "https://example.com/b");
}

// Each case runs in both languages against one expected text, so the displayed title may not
// depend on the chosen language.
TEST(BrowserTabTest, DisplayTitle) {
    LanguageCenter::shared().setLanguage(AppLanguage::en);
    struct Case {
        std::optional<std::string> customTitle;
        std::string title;
        std::string shown;
    };
    // An absent custom title falls back to the page's title, and an empty page title to the
    // placeholder. An empty custom title still wins and shows as empty, so the test is for
    // presence and not for length.
    const Case cases[] = {
        {"Mine", "Page", "Mine"},
        {std::nullopt, "Page", "Page"},
        {std::nullopt, "", "Yeni sekme"},
        {"", "Page", ""},
    };
    ManualScheduler clock;
    for (const auto& language : {AppLanguage::en, AppLanguage::tr}) {
        LanguageCenter::shared().setLanguage(language);
        for (const auto& c : cases) {
            auto tab = makeTab(page(), clock);
            tab->customTitle.set(c.customTitle);
            tab->title.set(c.title);
            EXPECT_EQ(tab->displayTitle(), c.shown);
        }
    }
    // The language is shared by the whole process and the loop ends on Turkish, so it is put back
    // for the tests that run afterwards.
    LanguageCenter::shared().setLanguage(AppLanguage::en);
}

}  // namespace

namespace {

// A failure is reported with EXPECT because ASSERT returns without a value and cannot be used in a
// function that returns one. The result may therefore be null, and each caller checks it again.
GObjectHolder<GTlsCertificate> chainFrom(const std::string& fixture) {
    GErrorHolder error;
    auto chain = GObjectHolder<GTlsCertificate>::adopt(
        g_tls_certificate_new_from_file(test::fixturePath("page/fixtures/" + fixture).c_str(), error.out()));
    EXPECT_TRUE(chain) << error.message();
    return chain;
}

TEST(BrowserTabTest, TheCertificateLineNamesTheFarEndOfTheChain) {
    // Site, intermediate, root: the root's name, not the site's.
    const auto three = chainFrom("chain-of-three.pem");
    ASSERT_TRUE(three);
    // Makes sure that the certificates in the file were linked to their issuers. With a single
    // unlinked one, the far end would be the site itself and the next check would test something
    // else.
    ASSERT_TRUE(g_tls_certificate_get_issuer(three.get()));
    EXPECT_EQ(certificateChainSummary(three.get()), "Norvale Test Root");

    // A root without a common name is summed up by its whole subject, cut to
    // 120 characters.
    const auto unnamed = chainFrom("root-without-common-name.pem");
    ASSERT_TRUE(unnamed && g_tls_certificate_get_issuer(unnamed.get()));
    const auto line = certificateChainSummary(unnamed.get());
    // The summary is optional and is read through the pointer below, so the test has to stop here
    // if there is none.
    ASSERT_TRUE(line);
    EXPECT_EQ(line->size(), 120u);
    EXPECT_NE(line->find("Organisation xxxx"), std::string::npos);
    EXPECT_EQ(line->find("other.example"), std::string::npos);

    // No certificate gives no summary at all, which a caller can tell from an empty one.
    EXPECT_EQ(certificateChainSummary(nullptr), std::nullopt);
}

}  // namespace
