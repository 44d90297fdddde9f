// The tab on the real engine, against pages served from 127.0.0.1: waking,
// restored history, page scripts and their messages, the console, sleeping,
// late results, the load watchdog and the request timeout.

#include "page/tab/BrowserTab.hpp"

#include "TabEngineFixtures.hpp"
#include "TabFixtures.hpp"
#include "foundation/Language.hpp"
#include "foundation/Preferences.hpp"
#include "page/documents/LocalDocument.hpp"
#include "page/tab/PageScripts.hpp"
#include "services/blocker/ContentBlocker.hpp"
#include "support/Display.hpp"
#include "support/FixtureServer.hpp"
#include "support/ProcessTree.hpp"
#include "support/TempFolder.hpp"

#include <gtest/gtest.h>
#include <jsc/jsc.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace norvale;

namespace {

const double kWait = 60;  // an upper bound only

bool settled(BrowserTab& tab, const std::string& title) {
    return tab.webView() && tab.title.get() == title && !tab.isLoading.get() && tab.progress.get() == 1 &&
           !webkit_web_view_is_loading(tab.webView());
}

// A tab that went from /one to /two of the server, titled "One" and "Two".
std::unique_ptr<BrowserTab> tabThroughTwoPages(test::FixtureServer& server) {
    server.serve("/one", "<title>One</title>");
    server.serve("/two", "<title>Two</title>");
    auto tab = test::makeEngineTab(server.url("/one"));
    tab->ensureWebView();
    EXPECT_TRUE(test::runMainLoopUntil([&] { return settled(*tab, "One"); }, kWait));
    tab->navigate(*WebAddress::parse(server.url("/two")));
    EXPECT_TRUE(test::runMainLoopUntil([&] { return settled(*tab, "Two") && tab->canGoBack.get(); }, kWait));
    return tab;
}

using test::evaluate;
using test::ShownWindow;

TEST(BrowserTabEngineTest, StartsAsleepAndWakesToItsAddress) {
    test::ensureDisplay();
    test::FixtureServer server;
    server.serve("/one", "<title>One</title><p>first</p>");
    server.serve("/two", "<title>Two</title><p>second</p>");
    server.serve("/untitled", "<p>no title</p>");
    auto tab = test::makeEngineTab(server.url("/one"));
    std::vector<std::string> visits;
    int changes = 0;
    tab->didVisit = [&](const WebAddress& address, const std::string& title) {
        visits.push_back(address.text() + " " + title);
    };
    tab->didChange = [&] { ++changes; };
    EXPECT_EQ(tab->webView(), nullptr);
    test::spinMainLoop(0.2);
    EXPECT_EQ(server.requestCount("/one"), 0);

    tab->ensureWebView();
    ASSERT_TRUE(test::runMainLoopUntil([&] { return settled(*tab, "One"); }, kWait));
    EXPECT_EQ(tab->url.get()->text(), server.url("/one"));
    EXPECT_FALSE(tab->canGoBack.get());
    EXPECT_EQ(tab->security.get(), PageSecurity::insecure);
    // The engine may give the title only after the load finished: the visit
    // is reported again with it.
    ASSERT_FALSE(visits.empty());
    EXPECT_EQ(visits.back(), server.url("/one") + " One");
    for (const auto& visit : visits) EXPECT_EQ(visit.rfind(server.url("/one") + " ", 0), 0u) << visit;
    EXPECT_GT(changes, 0);
    // The engine's own user agent, unchanged; developer tools on by default.
    WebKitSettings* settings = webkit_web_view_get_settings(tab->webView());
    EXPECT_NE(std::string(webkit_settings_get_user_agent(settings)).find("Safari/605.1.15"), std::string::npos);
    EXPECT_TRUE(webkit_settings_get_enable_developer_extras(settings));
    EXPECT_FALSE(webkit_settings_get_javascript_can_open_windows_automatically(settings));

    // Waking an awake tab only marks it used.
    WebKitWebView* view = tab->webView();
    tab->ensureWebView();
    EXPECT_EQ(tab->webView(), view);

    tab->navigate(*WebAddress::parse(server.url("/two")));
    ASSERT_TRUE(test::runMainLoopUntil([&] { return settled(*tab, "Two") && tab->canGoBack.get(); }, kWait));
    EXPECT_FALSE(tab->canGoForward.get());
    webkit_web_view_go_back(tab->webView());
    ASSERT_TRUE(test::runMainLoopUntil([&] { return settled(*tab, "One") && tab->canGoForward.get(); }, kWait));
    EXPECT_EQ(tab->url.get()->text(), server.url("/one"));

    // A page without a title is named by its host.
    tab->navigate(*WebAddress::parse(server.url("/untitled")));
    ASSERT_TRUE(test::runMainLoopUntil([&] { return settled(*tab, "127.0.0.1"); }, kWait));
}

TEST(BrowserTabEngineTest, WakingTakesTheSettingsOfThatMoment) {
    test::ensureDisplay();
    test::TempFolder rules;
    auto compiledBlocker = test::trackerBlocker(rules.path());
    ASSERT_TRUE(compiledBlocker);
    ContentBlocker& blocker = *compiledBlocker;

    test::FixtureServer server;
    server.serve("/page", "<title>Page</title><script src='/tracker.js'></script>");
    server.serve("/tracker.js", "window.trackerRan = true;", "text/javascript");
    Preferences preferences(std::nullopt);
    ASSERT_TRUE(preferences.setBlockerException("127.0.0.1", true));
    auto wake = [&](const std::string& address, bool mobile, double zoom) {
        SavedTab saved;
        saved.id = Uuid::random();
        saved.url = address;
        saved.zoom = zoom;
        auto tab = std::make_unique<BrowserTab>(saved, test::ephemeralSession(), test::NoFavicons::shared(), nullptr,
                                                &preferences, &blocker);
        tab->mobileView.set(mobile);
        tab->ensureWebView();
        EXPECT_TRUE(test::runMainLoopUntil([&] { return settled(*tab, "Page"); }, kWait)) << address;
        return tab;
    };

    // The site with an exception loads its tracker; another host does not.
    const std::string port = std::to_string(server.port());
    auto excepted = wake("http://127.0.0.1:" + port + "/page", false, 1.5);
    EXPECT_EQ(evaluate(excepted->webView(), "window.trackerRan === true"), true);
    EXPECT_EQ(webkit_web_view_get_zoom_level(excepted->webView()), 1.5);
    EXPECT_EQ(evaluate(excepted->webView(), "navigator.userAgent").get<std::string>().find("iPhone"),
              std::string::npos);
    auto blocked = wake("http://localhost:" + port + "/page", true, 1);
    EXPECT_EQ(evaluate(blocked->webView(), "window.trackerRan === true"), false);
    EXPECT_EQ(server.requestCount("/tracker.js"), 1);
    EXPECT_EQ(evaluate(blocked->webView(), "navigator.userAgent"), BrowserTab::mobileUserAgent());
}

// What the engine does with every web view while it lives, in order: each
// navigation it weighs ("weigh " and the address) and each run of load
// events ("event"). The views are made inside the tab, so only hooks on the
// signals see their first ones.
struct EngineCourse {
    std::vector<std::string> steps;
    EngineCourse() {
        hooks = {hook(
                     "decide-policy",
                     +[](GSignalInvocationHint*, guint, const GValue* values, gpointer data) -> gboolean {
                         if (g_value_get_enum(&values[2]) != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return TRUE;
                         auto* decision = WEBKIT_NAVIGATION_POLICY_DECISION(g_value_get_object(&values[1]));
                         WebKitNavigationAction* action =
                             webkit_navigation_policy_decision_get_navigation_action(decision);
                         static_cast<EngineCourse*>(data)->steps.push_back(
                             std::string("weigh ") +
                             webkit_uri_request_get_uri(webkit_navigation_action_get_request(action)));
                         return TRUE;
                     }),
                 hook(
                     "load-changed", +[](GSignalInvocationHint*, guint, const GValue*, gpointer data) -> gboolean {
                         auto& steps = static_cast<EngineCourse*>(data)->steps;
                         if (steps.empty() || steps.back() != "event") steps.push_back("event");
                         return TRUE;
                     })};
    }
    ~EngineCourse() {
        for (const auto& [id, hook] : hooks) g_signal_remove_emission_hook(id, hook);
        g_type_class_unref(viewClass);
    }
    EngineCourse(const EngineCourse&) = delete;
    EngineCourse& operator=(const EngineCourse&) = delete;
    std::vector<std::string> weighed() const {
        std::vector<std::string> addresses;
        for (const auto& step : steps)
            if (step.rfind("weigh ", 0) == 0) addresses.push_back(step.substr(6));
        return addresses;
    }

private:
    // The signals exist once the class does.
    gpointer viewClass = g_type_class_ref(WEBKIT_TYPE_WEB_VIEW);
    std::vector<std::pair<guint, gulong>> hooks;
    std::pair<guint, gulong> hook(const char* signal, GSignalEmissionHook function) {
        const guint id = g_signal_lookup(signal, WEBKIT_TYPE_WEB_VIEW);
        return {id, g_signal_add_emission_hook(id, 0, function, this, nullptr)};
    }
};

// A load asked for while the engine has not yet answered a new view's first
// one waits for that answer: piled onto the first as its process starts, the
// engine could lose both. Only the last one asked for goes.
TEST(BrowserTabEngineTest, ALoadAfterANewViewsFirstWaitsForTheEngineToAnswerIt) {
    test::ensureDisplay();
    test::FixtureServer server;
    for (const char* path : {"/one", "/two", "/three"})
        server.serve(path, std::string("<title>") + (path + 1) + "</title>");
    EngineCourse engine;
    auto tab = test::makeEngineTab(server.url("/one"));
    tab->ensureWebView();
    tab->navigate(*WebAddress::parse(server.url("/two")));
    tab->navigate(*WebAddress::parse(server.url("/three")));
    ASSERT_TRUE(test::runMainLoopUntil([&] { return settled(*tab, "three"); }, kWait));
    const auto& course = engine.steps;
    ASSERT_GE(course.size(), 3u);
    EXPECT_EQ(course[0], "weigh " + server.url("/one"));
    EXPECT_EQ(course[1], "event") << "nothing more was asked before the engine answered";
    EXPECT_EQ(engine.weighed(), (std::vector<std::string>{server.url("/one"), server.url("/three")}))
        << "only the last of the later loads";
}

// The titles of the view's history, oldest first, and the current one.
std::vector<std::string> historyTitles(WebKitWebView* view) {
    std::vector<std::string> titles;
    WebKitBackForwardList* list = webkit_web_view_get_back_forward_list(view);
    GList* back = webkit_back_forward_list_get_back_list(list);
    for (GList* l = g_list_last(back); l; l = l->prev)
        titles.emplace_back(webkit_back_forward_list_item_get_title(WEBKIT_BACK_FORWARD_LIST_ITEM(l->data)));
    g_list_free(back);
    if (auto* current = webkit_back_forward_list_get_current_item(list))
        titles.push_back(std::string("[") + webkit_back_forward_list_item_get_title(current) + "]");
    GList* forward = webkit_back_forward_list_get_forward_list(list);
    for (GList* l = forward; l; l = l->next)
        titles.emplace_back(webkit_back_forward_list_item_get_title(WEBKIT_BACK_FORWARD_LIST_ITEM(l->data)));
    g_list_free(forward);
    return titles;
}

TEST(BrowserTabEngineTest, RestoredHistoryLandsOnItsPageAndGoesBack) {
    test::ensureDisplay();
    test::FixtureServer server;
    std::optional<Bytes> history;
    {
        auto first = tabThroughTwoPages(server);
        ASSERT_TRUE(first->canGoBack.get());
        const SavedTab saved = first->savedTab();
        ASSERT_TRUE(saved.interactionState);
        EXPECT_LE(saved.interactionState->size(), BrowserTab::maximumInteractionStateBytes);
        EXPECT_EQ(saved.url, server.url("/two"));
        history = saved.interactionState;
        first->dispose();
    }

    // The saved address is a stale one: the history decides.
    auto restored = test::makeEngineTab(server.url("/one"), {.history = history});
    restored->ensureWebView();
    ASSERT_TRUE(test::runMainLoopUntil([&] { return settled(*restored, "Two") && restored->canGoBack.get(); }, kWait));
    EXPECT_EQ(restored->url.get()->text(), server.url("/two"));
    EXPECT_FALSE(restored->restoredInteractionState());
    webkit_web_view_go_back(restored->webView());
    ASSERT_TRUE(test::runMainLoopUntil([&] { return settled(*restored, "One"); }, kWait));

    // Sent to another page while asleep, a tab keeps its history but never
    // asks for the page it slept on.
    server.serve("/three", "<title>Three</title>");
    std::optional<EngineCourse> engine(std::in_place);
    auto plain = test::makeEngineTab(server.url("/two"));
    plain->navigate(*WebAddress::parse(server.url("/three")));
    const bool plainArrived = test::runMainLoopUntil([&] { return settled(*plain, "Three"); }, kWait);
    auto sent = test::makeEngineTab(server.url("/two"), {.history = history});
    sent->navigate(*WebAddress::parse(server.url("/three")));
    const bool sentArrived =
        test::runMainLoopUntil([&] { return settled(*sent, "Three") && sent->canGoBack.get(); }, kWait);
    const auto weighed = engine->weighed();
    engine.reset();
    ASSERT_TRUE(plainArrived && sentArrived);
    EXPECT_EQ(weighed, std::vector<std::string>(2, server.url("/three")));
    EXPECT_FALSE(plain->canGoBack.get());
    EXPECT_EQ(historyTitles(sent->webView()), (std::vector<std::string>{"One", "Two", "[Three]"}));

    // History that the engine cannot read: the address loads instead.
    auto unreadable = test::makeEngineTab(server.url("/two"), {.history = Bytes{1, 2, 3, 4}});
    unreadable->ensureWebView();
    ASSERT_TRUE(test::runMainLoopUntil([&] { return settled(*unreadable, "Two"); }, kWait));
    EXPECT_FALSE(unreadable->canGoBack.get());
}

bool contains(const Bytes& bytes, const std::string& text) {
    return std::string(bytes.begin(), bytes.end()).find(text) != std::string::npos;
}

TEST(BrowserTabEngineTest, HeldFirstLoadsStartWhenTheViewIsShownOrReleased) {
    test::ensureDisplay();
    test::FixtureServer server;
    server.serve("/one", "<title>One</title>");
    server.serve("/two", "<title>Two</title>");
    server.serve("/three", "<title>Three</title>");
    struct Release {
        ~Release() { BrowserTab::holdFirstLoadsUntilShown(false); }
    } release;
    BrowserTab::holdFirstLoadsUntilShown(true);

    // Woken while held: nothing is asked for until the view is on screen.
    auto shown = test::makeEngineTab(server.url("/one"));
    shown->ensureWebView();
    // The address the person typed meanwhile is the one that loads.
    auto typed = test::makeEngineTab(server.url("/two"));
    typed->ensureWebView();
    typed->navigate(*WebAddress::parse(server.url("/three")));
    test::spinMainLoop(0.3);
    EXPECT_TRUE(shown->firstLoadWaiting());
    EXPECT_TRUE(typed->firstLoadWaiting());
    EXPECT_EQ(server.requestCount("/one"), 0);
    EXPECT_EQ(server.requestCount("/three"), 0);

    ShownWindow window(*shown);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return settled(*shown, "One"); }, kWait));
    EXPECT_FALSE(shown->firstLoadWaiting());
    EXPECT_TRUE(typed->firstLoadWaiting());
    // Once shown, a view loads at once.
    shown->navigate(*WebAddress::parse(server.url("/two")));
    ASSERT_TRUE(test::runMainLoopUntil([&] { return settled(*shown, "Two"); }, kWait));
    EXPECT_EQ(server.requestCount("/two"), 1);

    // A view never shown loads when the hold ends, and only its last address.
    BrowserTab::holdFirstLoadsUntilShown(false);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return settled(*typed, "Three"); }, kWait));
    EXPECT_EQ(server.requestCount("/two"), 1);
    EXPECT_EQ(server.requestCount("/three"), 1);

    // Not held: a tab loads as soon as it wakes, shown or not.
    auto free = test::makeEngineTab(server.url("/one"));
    free->ensureWebView();
    EXPECT_FALSE(free->firstLoadWaiting());
    ASSERT_TRUE(test::runMainLoopUntil([&] { return settled(*free, "One"); }, kWait));
}

TEST(BrowserTabEngineTest, SavedHistoryHoldsNoFormDataAndRestoresWithoutSendingAgain) {
    test::ensureDisplay();
    test::FixtureServer server;
    test::FormPages pages;
    pages.serveOn(server);
    auto tab = test::makeEngineTab(server.url("/form"));
    tab->ensureWebView();
    ASSERT_TRUE(test::runMainLoopUntil([&] { return settled(*tab, "Form"); }, kWait));
    // A form posted into the frame, then the login form with what was typed.
    evaluate(tab->webView(), "document.getElementById('c').submit(); true");
    ASSERT_TRUE(test::runMainLoopUntil([&] { return pages.count("POST /child") == 1; }, kWait));
    test::spinMainLoop(0.3);
    evaluate(tab->webView(),
             "document.getElementById('u').value = 'TYPEDUSER'; document.getElementById('p').value = 'TYPEDPASS';"
             "document.getElementById('m').submit(); true");
    ASSERT_TRUE(test::runMainLoopUntil([&] { return settled(*tab, "Welcome"); }, kWait));
    ASSERT_EQ(pages.methods, (std::vector<std::string>{"POST /child", "POST /login"}));

    // Saved on the form's answer, and again once the tab has moved on.
    auto onAnswer = tab->savedTab().interactionState;
    tab->navigate(*WebAddress::parse(server.url("/after")));
    ASSERT_TRUE(test::runMainLoopUntil([&] { return settled(*tab, "After") && tab->canGoBack.get(); }, kWait));
    const auto movedOn = tab->savedTab().interactionState;
    const auto liveTitles = historyTitles(tab->webView());
    for (const auto& saved : {onAnswer, movedOn}) {
        ASSERT_TRUE(saved);
        for (const char* typed : {"TYPEDPASS", "TYPEDUSER", "CHILDNOTE", "pass="})
            EXPECT_FALSE(contains(*saved, typed)) << typed;
    }
    tab->dispose();

    // The rebuilt history restores with every entry and its titles.
    auto restored = test::makeEngineTab(server.url("/form"), {.history = movedOn});
    restored->ensureWebView();
    ASSERT_TRUE(test::runMainLoopUntil([&] { return settled(*restored, "After"); }, kWait));
    EXPECT_EQ(historyTitles(restored->webView()), liveTitles);
    ASSERT_GE(liveTitles.size(), 3u);
    EXPECT_EQ(liveTitles[liveTitles.size() - 2], "Welcome");
    // Back onto the form's answer: asked for with GET, the form not sent again.
    webkit_web_view_go_back(restored->webView());
    ASSERT_TRUE(test::runMainLoopUntil([&] { return settled(*restored, "Welcome"); }, kWait));
    EXPECT_EQ(pages.count("POST /login"), 1);
    EXPECT_EQ(pages.count("GET /login"), 1);

    // A tab restored right onto the answer loads it with GET too.
    auto onForm = test::makeEngineTab(server.url("/form"), {.history = onAnswer});
    onForm->ensureWebView();
    ASSERT_TRUE(test::runMainLoopUntil([&] { return settled(*onForm, "Welcome"); }, kWait));
    EXPECT_EQ(pages.count("POST /login"), 1);
    EXPECT_EQ(pages.count("GET /login"), 2);
}

TEST(BrowserTabEngineTest, ALocalFileLoadsThroughItsDocument) {
    test::ensureDisplay();
    test::TempFolder folder;
    test::writeFile(folder.file("page.html"), "<title>Local page</title><p>here</p>");
    test::writeFile(folder.file("notes.txt"), "plain text");
    GMallocHolder<char> pageURL(g_filename_to_uri(folder.file("page.html").c_str(), nullptr, nullptr));
    GMallocHolder<char> textURL(g_filename_to_uri(folder.file("notes.txt").c_str(), nullptr, nullptr));

    // Saved history is ignored for a file: the document loads the page.
    auto tab = test::makeEngineTab(std::string(pageURL.get()) + "#part", {.history = Bytes{1, 2, 3}});
    tab->ensureWebView();
    ASSERT_TRUE(test::runMainLoopUntil([&] { return settled(*tab, "Local page"); }, kWait));
    ASSERT_TRUE(tab->document.get());
    EXPECT_EQ(tab->document.get()->content().kind, LocalDocument::Content::Kind::webpage);
    EXPECT_EQ(tab->url.get()->text(), std::string(pageURL.get()) + "#part");
    EXPECT_EQ(tab->security.get(), PageSecurity::unknown);
    EXPECT_FALSE(tab->restoredInteractionState());
    EXPECT_FALSE(tab->savedTab().interactionState);
    // The policy let the tab's own load of the file through, once.
    EXPECT_FALSE(tab->pendingLocalNavigation());

    // A text file is shown by the document itself, over an empty page.
    tab->navigate(*WebAddress::parse(textURL.get()));
    ASSERT_TRUE(test::runMainLoopUntil([&] { return !webkit_web_view_is_loading(tab->webView()); }, kWait));
    test::spinMainLoop(0.1);
    EXPECT_EQ(tab->document.get()->content().kind, LocalDocument::Content::Kind::text);
    EXPECT_EQ(tab->title.get(), "notes.txt");
    EXPECT_FALSE(tab->isLoading.get());
    EXPECT_EQ(tab->progress.get(), 1);
    EXPECT_FALSE(tab->canGoBack.get());
    EXPECT_FALSE(tab->failure.get());

    // A tab that shows a local file never sleeps.
    tab->sleepIfIdle([] { return true; });
    test::spinMainLoop(0.2);
    EXPECT_TRUE(tab->webView());
}

// A page whose one link fills the window; the page records the clicks that
// reach it and keeps them from navigating.
const char* const kClickPage = R"(<title>Links</title>
<style>html, body { margin: 0; height: 100%; } a { display: block; width: 100vw; height: 100vh; }</style>
<a id="link" href="/target?x=1">a link</a>
<script>
  window.pageClicks = 0;
  window.allClicks = 0;
  document.addEventListener('click', (event) => { window.pageClicks++; event.preventDefault(); });
  // Sees every click, also one the browser takes: a listener on the same
  // target as the browser's.
  window.addEventListener('click', () => { window.allClicks++; }, true);
</script>)";

TEST(BrowserTabEngineTest, ModifiedClicksOnRealLinksOpenTabsAndPreviews) {
    // Real pointer and key events, on a display of this test's own.
    test::usePrivateDisplay();
    test::ensureDisplay();
    test::FixtureServer server;
    server.serve("/links", kClickPage);
    auto tab = test::makeEngineTab(server.url("/links"));
    std::vector<std::string> opened;
    tab->openInTab = [&](const WebAddress& address, TabPlacement placement) {
        opened.push_back(std::string(placement == TabPlacement::background ? "background " : "front ") +
                         address.text());
    };
    tab->openInPreview = [&](const WebAddress& address) { opened.push_back("preview " + address.text()); };
    tab->ensureWebView();
    ShownWindow shown(*tab);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return settled(*tab, "Links"); }, kWait));
    ASSERT_TRUE(test::runMainLoopUntil([&] { return gtk_widget_get_width(shown.window) > 0; }, kWait));
    test::spinMainLoop(0.3);

    // The middle of the web view on the screen; without a window manager the
    // window's surface sits at 0,0.
    graphene_point_t middle;
    GtkWidget* view = tab->browserWebView()->widget();
    const graphene_point_t inView = GRAPHENE_POINT_INIT(static_cast<float>(gtk_widget_get_width(view)) / 2,
                                                        static_cast<float>(gtk_widget_get_height(view)) / 2);
    ASSERT_TRUE(gtk_widget_compute_point(view, shown.window, &inView, &middle));
    double dx = 0, dy = 0;
    gtk_native_get_surface_transform(GTK_NATIVE(shown.window), &dx, &dy);
    const std::string x = std::to_string(static_cast<int>(middle.x + dx));
    const std::string y = std::to_string(static_cast<int>(middle.y + dy));
    ASSERT_TRUE(test::runXdotool({"mousemove", "--sync", x, y}));
    test::spinMainLoop(0.2);

    const std::string target = server.url("/target?x=1");
    auto clickWith = [&](std::vector<std::string> keys, const char* button = "1") {
        std::vector<std::string> down, up;
        for (const auto& k : keys) {
            down.insert(down.end(), {"keydown", k});
            up.insert(up.begin(), {"keyup", k});
        }
        std::vector<std::string> args = down;
        args.insert(args.end(), {"click", button});
        args.insert(args.end(), up.begin(), up.end());
        ASSERT_TRUE(test::runXdotool(args));
    };
    auto pageClicks = [&] { return evaluate(tab->webView(), "window.pageClicks").get<int>(); };

    clickWith({"ctrl"});
    ASSERT_TRUE(test::runMainLoopUntil([&] { return opened.size() == 1; }, kWait));
    EXPECT_EQ(opened[0], "background " + target);
    clickWith({"ctrl", "shift"});
    ASSERT_TRUE(test::runMainLoopUntil([&] { return opened.size() == 2; }, kWait));
    EXPECT_EQ(opened[1], "preview " + target);
    EXPECT_EQ(pageClicks(), 0);
    // The middle button opens the link behind, Shift brings it to the front.
    clickWith({}, "2");
    ASSERT_TRUE(test::runMainLoopUntil([&] { return opened.size() == 3; }, kWait));
    EXPECT_EQ(opened[2], "background " + target);
    clickWith({"shift"}, "2");
    ASSERT_TRUE(test::runMainLoopUntil([&] { return opened.size() == 4; }, kWait));
    EXPECT_EQ(opened[3], "front " + target);
    EXPECT_EQ(tab->url.get()->text(), server.url("/links"));

    // Left to the page: each reaches it, and nothing opens.
    struct LeftAlone {
        const char* name;
        const char* change;
        std::vector<std::string> keys;
    };
    const LeftAlone cases[] = {
        {"Ctrl+Alt", "", {"ctrl", "alt"}},
        {"a plain click", "", {}},
        {"a download link", "link.setAttribute('download', '')", {"ctrl"}},
        {"a script link", "link.removeAttribute('download'); link.href = 'javascript:void(0)'", {"ctrl"}},
        {"a mail link", "link.href = 'mailto:someone@example.com'", {"ctrl"}},
    };
    int expectedClicks = 0;
    for (const auto& c : cases) {
        if (*c.change)
            evaluate(tab->webView(), std::string("{ const link = document.getElementById('link'); ") + c.change + " }");
        clickWith(c.keys);
        ++expectedClicks;
        ASSERT_TRUE(test::runMainLoopUntil([&] { return pageClicks() == expectedClicks; }, kWait)) << c.name;
        EXPECT_EQ(opened.size(), 4u) << c.name;
    }

    // Super cannot be seen by the page: the click opens nothing. Whatever
    // the browser does with a click has happened once the page saw it.
    EXPECT_EQ(evaluate(tab->webView(), "document.getElementById('link').outerHTML"),
              "<a id=\"link\" href=\"mailto:someone@example.com\">a link</a>");
    evaluate(tab->webView(), "document.getElementById('link').href = '/target?x=2'");
    const int seen = evaluate(tab->webView(), "window.allClicks").get<int>();
    clickWith({"ctrl", "super"});
    ASSERT_TRUE(test::runMainLoopUntil(
        [&] { return evaluate(tab->webView(), "window.allClicks").get<int>() == seen + 1; }, kWait));
    EXPECT_EQ(opened.size(), 4u);
    clickWith({"ctrl"});
    ASSERT_TRUE(test::runMainLoopUntil([&] { return opened.size() == 5; }, kWait));
    EXPECT_EQ(opened.back(), "background " + server.url("/target?x=2"));
}

TEST(BrowserTabEngineTest, MalformedMessagesThroughTheRealChannelAreIgnored) {
    test::ensureDisplay();
    test::FixtureServer server;
    server.serve("/page", "<title>Page</title>");
    auto tab = test::makeEngineTab(server.url("/page"));
    std::vector<std::string> opened;
    tab->openInTab = [&](const WebAddress& address, TabPlacement) { opened.push_back(address.text()); };
    tab->openInPreview = [&](const WebAddress& address) { opened.push_back("preview " + address.text()); };
    tab->ensureWebView();
    ASSERT_TRUE(test::runMainLoopUntil([&] { return settled(*tab, "Page"); }, kWait));

    const std::string post = "window.webkit.messageHandlers.modifiedLinkClick.postMessage";
    const std::string good = server.url("/good");
    const std::string bodies[] = {
        "'" + good + "'",
        "[{url: '" + good + "', preview: false}]",
        "{url: 'http://127.0.0.1/' + 'a'.repeat(8193 - 17), preview: false}",
        "{url: '" + good + "', preview: 'false'}",
        "{url: '" + good + "'}",
        "{url: 42, preview: false}",
        "{url: 'file:///etc/passwd', preview: false}",
    };
    for (const auto& body : bodies) evaluate(tab->webView(), post + "(" + body + "); true", pagescripts::contextWorld);
    // The page's own scripts cannot reach the handlers of the script world.
    evaluate(tab->webView(), "try { " + post + "({url: '" + good + "', preview: false}); } catch (e) {} true");
    // A message arrives before the answer of the script that posted it.
    evaluate(tab->webView(), post + "({url: '" + good + "', preview: true}); true", pagescripts::contextWorld);
    EXPECT_EQ(opened, std::vector<std::string>{"preview " + good});
}

TEST(BrowserTabEngineTest, ConsoleLinesArriveOnlyWithDeveloperTools) {
    test::ensureDisplay();
    test::FixtureServer server;
    server.serve("/log",
                 "<title>Log</title><script>console.log('hello', 1, {a: [2]}); console.warn('careful');"
                 "</script>");
    for (const bool developerTools : {true, false}) {
        Preferences preferences(std::nullopt);
        preferences.setDeveloperToolsEnabled(developerTools);
        auto tab = test::makeEngineTab(server.url("/log"), {.preferences = &preferences});
        tab->ensureWebView();
        ASSERT_TRUE(test::runMainLoopUntil([&] { return settled(*tab, "Log"); }, kWait));
        // The page's own console still answers; any message came before this.
        EXPECT_EQ(evaluate(tab->webView(), "console.error('later'); 5"), 5);
        const auto& lines = tab->console().entries();
        EXPECT_EQ(webkit_settings_get_enable_developer_extras(webkit_web_view_get_settings(tab->webView())),
                  developerTools);
        if (!developerTools) {
            EXPECT_TRUE(lines.empty());
            continue;
        }
        ASSERT_EQ(lines.size(), 3u);
        EXPECT_EQ(lines[0].text, "hello 1 {\"a\":[2]}");
        EXPECT_EQ(lines[0].level, PageConsole::Level::log);
        EXPECT_EQ(lines[1].level, PageConsole::Level::warn);
        EXPECT_EQ(lines[2].text, "later");
        EXPECT_EQ(lines[2].level, PageConsole::Level::error);
    }
}

const char* const kFormPage = R"(<title>Form</title>
<form id="form">
  <input id="query" value="start">
  <input type="checkbox" id="check">
  <select id="choice"><option>a</option><option>b</option></select>
  <input type="hidden" value="h">
</form>)";

TEST(BrowserTabEngineTest, EditedFormsKeepATabAwake) {
    test::ensureDisplay();
    test::FixtureServer server;
    server.serve("/form", kFormPage);
    auto tab = test::makeEngineTab(server.url("/form"));
    tab->ensureWebView();
    ASSERT_TRUE(test::runMainLoopUntil([&] { return settled(*tab, "Form"); }, kWait));
    int asked = 0;
    auto eligible = [&] {
        ++asked;
        return true;
    };

    // Values the person could have given, without the events that would tell
    // the sleep guard: the form check finds each.
    const char* edits[] = {
        "document.getElementById('query').value = 'typed'",
        "document.getElementById('check').checked = true",
        "document.getElementById('choice').selectedIndex = 1",
    };
    for (const char* edit : edits) {
        evaluate(tab->webView(), std::string("document.getElementById('form').reset(); ") + edit);
        asked = 0;
        tab->sleepIfIdle(eligible);
        ASSERT_TRUE(test::runMainLoopUntil([&] { return asked == 1; }, kWait)) << edit;
        // The form check runs after the eligibility check; its answer comes
        // before that of a later script.
        evaluate(tab->webView(), "true", pagescripts::checkWorld);
        EXPECT_TRUE(tab->webView()) << edit;
        EXPECT_FALSE(tab->hasEditedForm.get()) << edit;
    }

    // Typing reaches the sleep guard; the tab then stays awake at once.
    evaluate(tab->webView(), "document.getElementById('form').reset(); document.getElementById('query').focus()");
    webkit_web_view_execute_editing_command_with_argument(tab->webView(), "InsertText", "x");
    ASSERT_TRUE(test::runMainLoopUntil([&] { return tab->hasEditedForm.get(); }, kWait));
    asked = 0;
    tab->sleepIfIdle(eligible);
    evaluate(tab->webView(), "true", pagescripts::checkWorld);
    EXPECT_EQ(asked, 0);
    EXPECT_TRUE(tab->webView());

    // A fresh page with every field at its default goes to sleep; the
    // condition is asked again just before.
    tab->reload();
    ASSERT_TRUE(test::runMainLoopUntil([&] { return !tab->hasEditedForm.get() && settled(*tab, "Form"); }, kWait));
    int changes = 0;
    tab->didChange = [&] { ++changes; };
    asked = 0;
    tab->sleepIfIdle(eligible);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return tab->webView() == nullptr; }, kWait));
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(changes, 1);
}

// One second of a quiet tone, 8 kHz, 16-bit mono PCM.
std::string toneWave() {
    const int rate = 8000;
    std::string samples;
    for (int i = 0; i < rate; ++i) {
        const auto value = static_cast<std::int16_t>(1000 * ((i / 20) % 2 ? 1 : -1));
        samples.push_back(static_cast<char>(value & 0xff));
        samples.push_back(static_cast<char>((value >> 8) & 0xff));
    }
    auto word = [](std::uint32_t v, int bytes) {
        std::string out;
        for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
        return out;
    };
    return "RIFF" + word(36 + static_cast<std::uint32_t>(samples.size()), 4) + "WAVEfmt " + word(16, 4) + word(1, 2) +
           word(1, 2) + word(rate, 4) + word(rate * 2, 4) + word(2, 2) + word(16, 2) + "data" +
           word(static_cast<std::uint32_t>(samples.size()), 4) + samples;
}

// A page with a looping tone, on screen (media waits for that), playing.
struct PlayingTone {
    test::FixtureServer server;
    std::unique_ptr<BrowserTab> tab;
    std::unique_ptr<ShownWindow> shown;

    PlayingTone() {
        test::ensureDisplay();
        server.serve("/tone.wav", toneWave(), "audio/wav");
        server.serve("/media", "<title>Media</title><audio id='tone' src='/tone.wav' loop></audio>");
        tab = test::makeEngineTab(server.url("/media"));
        tab->ensureWebView();
        shown = std::make_unique<ShownWindow>(*tab);
        EXPECT_TRUE(test::runMainLoopUntil([&] { return settled(*tab, "Media"); }, kWait));
        evaluate(tab->webView(), "document.getElementById('tone').play().catch(() => {}); true");
        EXPECT_TRUE(mediaBecomes(TabMedia::playing));
    }
    bool mediaBecomes(TabMedia wanted) {
        return test::runMainLoopUntil(
            [&] {
                tab->refreshMediaState();
                test::spinMainLoop(0.05);
                return tab->media.get() == wanted;
            },
            kWait);
    }
};

TEST(BrowserTabEngineTest, PlayingOrPausedMediaKeepsATabAwake) {
    PlayingTone page;
    auto& tab = page.tab;
    auto mediaBecomes = [&](TabMedia wanted) { return page.mediaBecomes(wanted); };
    ASSERT_EQ(tab->media.get(), TabMedia::playing);

    int asked = 0;
    auto eligible = [&] {
        ++asked;
        return true;
    };
    for (const char* change : {"", "document.getElementById('tone').pause()"}) {
        if (*change) {
            evaluate(tab->webView(), change);
            ASSERT_TRUE(mediaBecomes(TabMedia::paused));
        }
        tab->sleepIfIdle(eligible);
        test::spinMainLoop(0.1);
        EXPECT_EQ(asked, 0) << change;
        EXPECT_TRUE(tab->webView()) << change;
    }
}

TEST(BrowserTabEngineTest, TheMediaButtonPausesThePageAndPlaysItAgain) {
    PlayingTone page;
    auto& tab = page.tab;
    ASSERT_EQ(tab->media.get(), TabMedia::playing);
    auto paused = [&] { return evaluate(tab->webView(), "document.getElementById('tone').paused"); };

    tab->toggleMediaSuspended();
    EXPECT_EQ(tab->media.get(), TabMedia::suspended);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return paused() == true; }, kWait));
    // Answers of the media state change nothing while suspended.
    tab->applyMediaPlaybackState(MediaPlaybackState::playing);
    EXPECT_EQ(tab->media.get(), TabMedia::suspended);

    tab->toggleMediaSuspended();
    EXPECT_EQ(tab->media.get(), TabMedia::silent);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return paused() == false; }, kWait));
    EXPECT_TRUE(page.mediaBecomes(TabMedia::playing));
}

TEST(BrowserTabEngineTest, SleepingEndsTheWebProcessAndWakingRestoresThePage) {
    test::ensureDisplay();
    test::FixtureServer server;
    auto tab = tabThroughTwoPages(server);
    ASSERT_TRUE(tab->canGoBack.get());
    ASSERT_TRUE(test::runMainLoopUntil([] { return test::webContentProcessCount() >= 1; }, kWait));

    // Not while the condition says no; then for good.
    bool eligible = false;
    tab->sleepIfIdle([&] { return eligible; });
    evaluate(tab->webView(), "true", pagescripts::checkWorld);
    ASSERT_TRUE(tab->webView());
    eligible = true;
    tab->sleepIfIdle([&] { return eligible; });
    ASSERT_TRUE(test::runMainLoopUntil([&] { return tab->webView() == nullptr; }, kWait));
    EXPECT_TRUE(test::runMainLoopUntil([] { return test::webContentProcessCount() == 0; }, kWait))
        << test::webContentProcessCount() << " web content processes left";
    // Asleep, the tab keeps what it showed.
    EXPECT_EQ(tab->title.get(), "Two");
    EXPECT_EQ(tab->url.get()->text(), server.url("/two"));
    EXPECT_TRUE(tab->canGoBack.get());
    EXPECT_TRUE(tab->restoredInteractionState());

    const int requests = server.requestCount("/two");
    tab->ensureWebView();
    ASSERT_TRUE(test::runMainLoopUntil([&] { return settled(*tab, "Two") && tab->canGoBack.get(); }, kWait));
    EXPECT_EQ(server.requestCount("/two"), requests + 1);
    EXPECT_EQ(test::webContentProcessCount(), 1);
    webkit_web_view_go_back(tab->webView());
    ASSERT_TRUE(test::runMainLoopUntil([&] { return settled(*tab, "One"); }, kWait));
}

TEST(BrowserTabEngineTest, ChallengePagesAndLateResults) {
    LanguageCenter::shared().setLanguage(AppLanguage::en);
    const std::string challenge =
        "The site is waiting on a security check. Complete the check on the page; if the loop continues, try the "
        "options below.";
    test::ensureDisplay();
    test::FixtureServer server;
    server.serve("/check", "<title>Just a moment...</title><div id='challenge-running'></div>");
    server.serve("/plain", "<title>Plain</title>");

    // A bot-check page is recognized once it finished loading.
    auto tab = test::makeEngineTab(server.url("/check"));
    tab->ensureWebView();
    ASSERT_TRUE(test::runMainLoopUntil([&] { return tab->loadIssue.get() == challenge; }, kWait));

    // Once it goes on to the real page, the notice goes.
    tab->navigate(*WebAddress::parse(server.url("/plain")));
    ASSERT_TRUE(test::runMainLoopUntil([&] { return settled(*tab, "Plain") && !tab->loadIssue.get(); }, kWait));

    // The page turns into a bot check: a check with an earlier load's token
    // changes nothing, one with the current token finds it.
    WebKitWebView* view = tab->webView();
    evaluate(view, "document.title = 'Attention Required'; document.body.innerHTML = '<form id=challenge-form>'");
    tab->checkChallengePage(view, Uuid::random());
    evaluate(view, "true", pagescripts::checkWorld);
    EXPECT_FALSE(tab->loadIssue.get());
    tab->checkChallengePage(view, tab->loadGeneration());
    ASSERT_TRUE(test::runMainLoopUntil([&] { return tab->loadIssue.get() == challenge; }, kWait));

    // A closed tab drops the answer of a check it started, and hears nothing
    // more from its page.
    tab->loadIssue.set(std::nullopt);
    int calls = 0;
    tab->didChange = [&] { ++calls; };
    tab->openInTab = [&](const WebAddress&, TabPlacement) { ++calls; };
    const auto kept = GObjectHolder<WebKitWebView>::retain(view);
    tab->checkChallengePage(view, tab->loadGeneration());
    tab->dispose();
    EXPECT_EQ(tab->webView(), nullptr);
    evaluate(kept.get(), "true", pagescripts::checkWorld);
    evaluate(kept.get(),
             "try { window.webkit.messageHandlers.modifiedLinkClick.postMessage({url: location.href, preview: false}) "
             "} catch (e) {} true",
             pagescripts::contextWorld);
    test::spinMainLoop(0.2);
    EXPECT_FALSE(tab->loadIssue.get());
    EXPECT_EQ(calls, 0);
}

TEST(BrowserTabEngineTest, SlowPagesGetANoticeAndPagesThatNeverCommitTimeOut) {
    LanguageCenter::shared().setLanguage(AppLanguage::en);
    test::ensureDisplay();
    test::FixtureServer server;
    server.serve("/slow", "<title>Slow</title><img src='/never'>");
    server.route("/never", [](const test::FixtureServer::Request&) {
        test::FixtureServer::Response response;
        response.holdOpen = true;
        return response;
    });

    auto slow = test::makeEngineTab(server.url("/slow"));
    slow->delays.loadWatchdog = 0.5;
    slow->ensureWebView();
    ASSERT_TRUE(test::runMainLoopUntil([&] { return slow->loadIssue.get().has_value(); }, kWait));
    EXPECT_EQ(*slow->loadIssue.get(),
              "This page is taking a long time to load. The connection or the site's verification may not have "
              "finished.");
    EXPECT_TRUE(slow->isLoading.get());
    EXPECT_EQ(slow->title.get(), "Slow");
    EXPECT_FALSE(slow->failure.get());

    auto stuck = test::makeEngineTab(server.url("/plain-never"));
    server.route("/plain-never", [](const test::FixtureServer::Request&) {
        test::FixtureServer::Response response;
        response.holdOpen = true;
        return response;
    });
    stuck->delays.requestTimeout = 1;
    int changes = 0;
    stuck->didChange = [&] { ++changes; };
    stuck->ensureWebView();
    ASSERT_TRUE(test::runMainLoopUntil([&] { return stuck->failure.get().has_value(); }, kWait));
    EXPECT_EQ(*stuck->failure.get(), "The request timed out.");
    test::spinMainLoop(0.3);
    EXPECT_EQ(*stuck->failure.get(), "The request timed out.");
    EXPECT_FALSE(stuck->isLoading.get());
    EXPECT_FALSE(stuck->loadIssue.get());
    EXPECT_EQ(stuck->url.get()->text(), server.url("/plain-never"));
    EXPECT_GT(changes, 0);

    // Reloading a failed page asks for its address afresh.
    const int requests = server.requestCount("/plain-never");
    server.serve("/plain-never", "<title>Answered</title>");
    stuck->reload();
    ASSERT_TRUE(test::runMainLoopUntil([&] { return settled(*stuck, "Answered"); }, kWait));
    EXPECT_EQ(server.requestCount("/plain-never"), requests + 1);
    EXPECT_FALSE(stuck->failure.get());
}

}  // namespace
