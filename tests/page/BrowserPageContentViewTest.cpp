// The page area of a tab on the real engine and real files: the web page on
// its own, a local document over its bar, the tab's find in a shown text
// document, and the tab's two panels for local files and folders.

#include "page/tab/BrowserPageContent.hpp"

#include "TabFixtures.hpp"
#include "page/documents/DocumentNotice.hpp"
#include "page/documents/DocumentTextView.hpp"
#include "page/documents/LocalDocument.hpp"
#include "support/Display.hpp"
#include "support/FixtureServer.hpp"
#include "support/Images.hpp"
#include "support/TempFolder.hpp"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <gtkmm/init.h>
#include <gtkmm/window.h>

#include <filesystem>

using namespace norvale;

namespace {

const double kWait = 60;  // an upper bound only

using test::writeFileMakingFolders;
std::string urlOf(const std::string& path) { return test::fileURLOf(path); }

std::shared_ptr<BrowserTab> makeTab(const std::string& url) {
    SavedTab saved;
    saved.id = Uuid::random();
    saved.title = "Saved";
    saved.url = url;
    return std::make_shared<BrowserTab>(saved, test::ephemeralSession(), test::NoFavicons::shared(), nullptr, nullptr,
                                        nullptr);
}

GtkWidget* chooserWidgetIn(GtkWidget* root) {
    if (GTK_IS_FILE_CHOOSER_WIDGET(root)) return root;
    for (GtkWidget* child = gtk_widget_get_first_child(root); child; child = gtk_widget_get_next_sibling(child))
        if (GtkWidget* found = chooserWidgetIn(child)) return found;
    return nullptr;
}

// The page area of a tab in a window of its own.
struct ShownTab {
    // gtkmm's wrappers are ready before the window is made.
    bool wrappersReady = (Gtk::init_gtkmm_internals(), true);
    std::shared_ptr<BrowserTab> tab;
    Gtk::Window window;
    BrowserPageContent* content;

    explicit ShownTab(const std::string& url) : tab(makeTab(url)) {
        window.set_default_size(800, 600);
        content = Gtk::make_managed<BrowserPageContent>(tab);
        window.set_child(*content);
        window.present();
        tab->ownerWindow = sheetHostFor(window.gobj());
    }
    ~ShownTab() { tab->dispose(); }

    bool pageSettled() const {
        return tab->webView() && !tab->isLoading.get() && !webkit_web_view_is_loading(tab->webView());
    }

    // The result of an async function body in the page, as text.
    std::string evaluate(const std::string& body) {
        std::optional<std::string> out;
        webkit_web_view_call_async_javascript_function(
            tab->webView(), body.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
            [](GObject* source, GAsyncResult* result, gpointer data) {
                GErrorHolder error;
                auto value = GObjectHolder<JSCValue>::adopt(webkit_web_view_call_async_javascript_function_finish(
                    WEBKIT_WEB_VIEW(source), result, error.out()));
                GMallocHolder<char> text(value ? jsc_value_to_string(value.get()) : nullptr);
                *static_cast<std::optional<std::string>*>(data) =
                    text.get() ? std::string(text.get()) : std::string("error: ") + error.message();
            },
            &out);
        EXPECT_TRUE(test::runMainLoopUntil([&] { return out.has_value(); }, kWait));
        return out.value_or("");
    }

    GtkWidget* panel() {
        for (GtkWidget* w : test::windowsOn(window.gobj()))
            if (GTK_IS_FILE_CHOOSER_DIALOG(w) && gtk_widget_get_visible(w)) return w;
        return nullptr;
    }

    // Chooses the item in the open panel and answers OK.
    void choose(const std::string& path) {
        GtkWidget* shown = panel();
        ASSERT_TRUE(shown);
        GtkFileChooser* chooser = GTK_FILE_CHOOSER(shown);
        auto file = GObjectHolder<GFile>::adopt(g_file_new_for_path(path.c_str()));
        const bool folder = gtk_file_chooser_get_action(chooser) == GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER;
        const auto showsFolder = [&](GFile* wanted) {
            auto current = GObjectHolder<GFile>::adopt(gtk_file_chooser_get_current_folder(chooser));
            return current && g_file_equal(current.get(), wanted);
        };
        // The panel loads a folder on later turns of the main loop. Its own
        // start in the page's folder is read on those turns too, and on a
        // busy machine it can land after the folder asked for here and show
        // in its place: then the folder is asked for again, as a person
        // would go to it again.
        if (folder) {
            gint64 asked = 0;
            ASSERT_TRUE(test::runMainLoopUntil(
                [&] {
                    if (showsFolder(file.get())) return true;
                    if (g_get_monotonic_time() - asked > 2 * G_USEC_PER_SEC) {
                        gtk_file_chooser_set_current_folder(chooser, file.get(), nullptr);
                        asked = g_get_monotonic_time();
                    }
                    return false;
                },
                kWait));
        } else {
            // As the person types the file's path into the panel's location.
            GtkWidget* widget = chooserWidgetIn(shown);
            ASSERT_TRUE(widget);
            g_signal_emit_by_name(widget, "location-popup", path.c_str());
            ASSERT_TRUE(test::runMainLoopUntil(
                [&] {
                    auto chosen = GObjectHolder<GFile>::adopt(gtk_file_chooser_get_file(chooser));
                    return chosen && g_file_equal(chosen.get(), file.get());
                },
                kWait));
        }
        gtk_dialog_response(GTK_DIALOG(shown), GTK_RESPONSE_ACCEPT);
        // A typed location is checked before the panel answers.
        ASSERT_TRUE(test::runMainLoopUntil([&] { return !panel(); }, kWait));
    }
};

TEST(BrowserPageContentViewTest, AWebPageShowsAloneAndGoesWhileTheTabSleeps) {
    test::ensureDisplay();
    test::FixtureServer server;
    server.serve("/page", "<title>Page</title>");
    ShownTab shown(server.url("/page"));
    EXPECT_FALSE(shown.content->webContent());
    EXPECT_FALSE(shown.content->documentView());

    shown.tab->ensureWebView();
    ASSERT_TRUE(test::runMainLoopUntil([&] { return shown.pageSettled(); }, kWait));
    WebContentView* holder = shown.content->webContent();
    ASSERT_TRUE(holder);
    EXPECT_EQ(holder->hostedWebView(), shown.tab->webView());
    EXPECT_EQ(holder->get_parent(), shown.content);
    EXPECT_FALSE(shown.content->documentView());
    // A focus request goes down to the page once.
    const Uuid request = Uuid::random();
    shown.content->setFocusRequest(request);
    EXPECT_TRUE(test::runMainLoopUntil([&] { return holder->appliedFocus() == request; }, kWait));

    shown.tab->releaseWebView(shown.tab->webView());
    EXPECT_FALSE(shown.content->webContent());
    EXPECT_FALSE(gtk_widget_get_first_child(GTK_WIDGET(shown.content->gobj())));
}

TEST(BrowserPageContentViewTest, FindInAShownTextDocumentWrapsBothWays) {
    test::ensureDisplay();
    test::TempFolder folder;
    const std::string path = folder.file("notes.txt");
    // "needle" at characters 3, 15 and 27, after a non-ASCII letter.
    writeFileMakingFolders(path, "ğ: needle one, needle two, needle");
    ShownTab shown(urlOf(path));
    shown.tab->ensureWebView();
    ASSERT_TRUE(shown.content->documentView());
    DocumentTextView* textView = shown.content->documentView()->textView();
    ASSERT_TRUE(textView);
    EXPECT_EQ(shown.tab->documentTextViewSlot().lock()->view(), textView);

    const auto find = [&](const std::string& text, SearchDirection direction) {
        std::optional<bool> found;
        shown.tab->findText(text, direction, [&](bool f) { found = f; });
        // Answered before the call returns.
        EXPECT_TRUE(found.has_value());
        return found.value_or(false);
    };
    auto buffer = textView->textView().get_buffer();
    buffer->place_cursor(buffer->end());
    ASSERT_TRUE(find("NEEDLE", SearchDirection::forwards));
    EXPECT_EQ(textView->selection(), (TextRange{3, 6}));
    buffer->place_cursor(buffer->begin());
    ASSERT_TRUE(find("needle", SearchDirection::backwards));
    EXPECT_EQ(textView->selection(), (TextRange{27, 6}));
    EXPECT_FALSE(find("thread", SearchDirection::forwards));
    EXPECT_FALSE(find("", SearchDirection::forwards));
}

TEST(BrowserPageContentViewTest, ALocalPageReadsASiblingFolderOnlyOnceTheirParentIsAllowed) {
    test::ensureDisplay();
    test::TempFolder folder;
    const std::string root = folder.file("project");
    const std::string page = root + "/site/page.html";
    writeFileMakingFolders(page,
                           "<!doctype html><title>Local</title><img id=near src='img/near.png'>"
                           "<img id=far src='../assets/far.png'><script src='../assets/far.js'></script>");
    test::writePNG(root + "/site/img/near.png", 4, 4);
    test::writePNG(root + "/assets/far.png", 4, 4);
    writeFileMakingFolders(root + "/assets/far.js", "window.farScriptRan = true;");
    const char* loaded = R"(
        await new Promise(done => document.readyState == 'complete' ? done() : addEventListener('load', done));
        return [near.naturalWidth, far.naturalWidth, !!window.farScriptRan].join(' ');)";

    ShownTab shown(urlOf(page));
    int changes = 0;
    shown.tab->didChange = [&] { ++changes; };
    shown.tab->ensureWebView();
    ASSERT_TRUE(
        test::runMainLoopUntil([&] { return shown.pageSettled() && shown.tab->title.get() == "Local"; }, kWait));
    DocumentContentView* view = shown.content->documentView();
    ASSERT_TRUE(view);
    EXPECT_TRUE(view->showsWebContent());
    EXPECT_TRUE(view->allowFolderButton().get_visible());
    EXPECT_TRUE(gtk_widget_is_ancestor(shown.tab->browserWebView()->widget(), GTK_WIDGET(view->gobj())));
    EXPECT_EQ(shown.evaluate(loaded), "4 0 false");

    // While an alert is up, no panel opens.
    auto host = sheetHostFor(shown.window.gobj());
    auto alert = host->beginAlert(SheetAlert{"Another sheet", "", {"OK"}}, [](int) {});
    shown.tab->chooseLocalFolder();
    EXPECT_FALSE(shown.panel());
    alert->end(sheetresponse::firstButton);

    // The bar's button opens the panel; a sibling folder is refused.
    g_signal_emit_by_name(view->allowFolderButton().gobj(), "clicked");
    ASSERT_TRUE(shown.panel());
    shown.choose(root + "/assets");
    EXPECT_EQ(shown.tab->document.get()->actionError(), "Choose a folder that contains this file.");
    EXPECT_EQ(view->actionErrorLabel().get_text(), "Choose a folder that contains this file.");
    EXPECT_FALSE(shown.tab->document.get()->folderURL());
    test::spinMainLoop(0.2);
    EXPECT_EQ(shown.evaluate(loaded), "4 0 false");

    // The folder above both: the page loads again and reads them; the grant
    // is saved with the tab.
    const int before = changes;
    shown.tab->chooseLocalFolder();
    shown.choose(root);
    EXPECT_FALSE(shown.tab->document.get()->actionError());
    EXPECT_EQ(shown.tab->document.get()->folderURL(), urlOf(root));
    EXPECT_GT(changes, before);
    const auto saved = shown.tab->savedTab();
    ASSERT_TRUE(saved.folderBookmark);
    EXPECT_EQ(std::string(saved.folderBookmark->begin(), saved.folderBookmark->end()), root);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return shown.evaluate(loaded) == "4 4 true"; }, kWait));

    // The content rules are put back with the blocker's at each navigation:
    // still only the allowed folder.
    test::writePNG(folder.file("outside.png"), 4, 4);
    shown.tab->applyContentRules();
    EXPECT_EQ(shown.evaluate("const i = new Image(); i.src = '" + urlOf(folder.file("outside.png")) +
                             "'; await new Promise(d => { i.onload = i.onerror = d; }); return i.naturalWidth;"),
              "0");
    EXPECT_EQ(shown.evaluate("const i = new Image(); i.src = '../assets/far.png';"
                             " await new Promise(d => { i.onload = i.onerror = d; }); return i.naturalWidth;"),
              "4");

    // A panel that answers after the tab moved to another page changes nothing.
    const auto granted = shown.tab->document.get();
    writeFileMakingFolders(folder.file("other/two.html"), "<title>Two</title>");
    shown.tab->chooseLocalFolder();
    ASSERT_TRUE(shown.panel());
    shown.tab->navigate(*WebAddress::parse(urlOf(folder.file("other/two.html"))));
    ASSERT_NE(shown.tab->document.get(), granted);
    shown.choose(folder.path());
    EXPECT_EQ(granted->folderURL(), urlOf(root));
    EXPECT_FALSE(shown.tab->document.get()->folderURL());
    EXPECT_FALSE(shown.tab->document.get()->actionError());

    // Files never read other files through the engine's own switches.
    WebKitSettings* settings = webkit_web_view_get_settings(shown.tab->webView());
    EXPECT_FALSE(webkit_settings_get_allow_file_access_from_file_urls(settings));
    EXPECT_FALSE(webkit_settings_get_allow_universal_access_from_file_urls(settings));
}

TEST(BrowserPageContentViewTest, ChoosingAnUnreadableFileAgainOpensItWithANewDocument) {
    test::ensureDisplay();
    test::TempFolder folder;
    const std::string path = folder.file("notes.txt");
    // A folder where the file should be: it cannot be read as one.
    std::filesystem::create_directories(path);
    ShownTab shown(urlOf(path));
    shown.tab->ensureWebView();
    const auto unreadable = shown.tab->document.get();
    ASSERT_TRUE(unreadable);
    ASSERT_EQ(unreadable->content().kind, LocalDocument::Content::Kind::unavailable);
    DocumentContentView* view = shown.content->documentView();
    ASSERT_TRUE(view && view->notice());
    EXPECT_FALSE(view->openInApplicationButton().get_visible());

    std::filesystem::remove(path);
    writeFileMakingFolders(path, "readable now");
    ASSERT_TRUE(view->notice()->actionButton());
    g_signal_emit_by_name(view->notice()->actionButton()->gobj(), "clicked");
    shown.choose(path);
    const auto reopened = shown.tab->document.get();
    ASSERT_TRUE(reopened);
    EXPECT_NE(reopened, unreadable);
    EXPECT_EQ(reopened->content(), LocalDocument::Content::text("readable now"));
    EXPECT_EQ(shown.tab->localDocuments().size(), 1u);
    ASSERT_TRUE(shown.content->documentView());
    ASSERT_TRUE(shown.content->documentView()->textView());
    EXPECT_EQ(shown.content->documentView()->textView()->text(), "readable now");

    // Another file opens in the tab.
    writeFileMakingFolders(folder.file("other.txt"), "other");
    shown.tab->chooseLocalFile();
    shown.choose(folder.file("other.txt"));
    EXPECT_EQ(shown.tab->document.get()->content(), LocalDocument::Content::text("other"));
    EXPECT_EQ(shown.tab->title.get(), "other.txt");
}

}  // namespace
