// The rule lists that keep a local page to its folder, in a real web view
// loading real files.

#include "page/documents/DocumentAccessFilter.hpp"

#include "page/documents/LocalDocument.hpp"
#include "services/AsyncReply.hpp"
#include "support/ContentRules.hpp"
#include "support/Display.hpp"
#include "support/Images.hpp"
#include "support/TempFolder.hpp"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <filesystem>
#include <set>

using namespace norvale;

namespace {

using Store = GObjectHolder<WebKitUserContentFilterStore>;

std::string urlOf(const std::string& path) {
    GMallocHolder<char> uri(g_filename_to_uri(path.c_str(), nullptr, nullptr));
    return uri.get();
}

void write(const std::string& path, const std::string& contents) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    test::writeFile(path, contents);
}

// A desktop whose folder panel answers with the folder the test names.
class AnsweringWorkspace : public LocalDocument::Workspace {
public:
    std::optional<InstalledApplication> defaultApplication(const std::string&) override { return std::nullopt; }
    void chooseApplication(SheetHost&, const std::string&,
                           std::function<void(std::optional<InstalledApplication>)> chosen) override {
        chosen(std::nullopt);
    }
    void open(const std::string&, const InstalledApplication&, std::function<void(bool)> done) override { done(false); }
    void showInFolder(const std::string&) override {}
    void chooseItem(SheetHost&, Choice, const std::string&, const std::string&,
                    std::function<void(std::optional<std::string>)> chosen) override {
        chosen(answer);
    }
    std::optional<std::string> answer;
};

class StandInWindow : public SheetHost {
public:
    std::shared_ptr<Sheet> beginAlert(const SheetAlert&, std::function<void(int)>) override { return nullptr; }
};

ContentRuleList prepared(DocumentAccessFilters& filters, const LocalDocument& document) {
    std::optional<ContentRuleList> out;
    filters.prepare(document, [&](const ContentRuleList& list) { out = list; });
    EXPECT_TRUE(test::runMainLoopUntil([&] { return out.has_value(); }, 60));
    return out.value_or(ContentRuleList());
}

// A web view in a window of its own, as a tab would show a local page.
class PageWindow {
public:
    PageWindow() {
        view_ = WEBKIT_WEB_VIEW(webkit_web_view_new());
        window_ = GTK_WINDOW(gtk_window_new());
        gtk_window_set_child(window_, GTK_WIDGET(view_));
        gtk_window_present(window_);
        g_signal_connect(view_, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
                             if (event == WEBKIT_LOAD_FINISHED) ++*static_cast<int*>(data);
                         }),
                         &finishedLoads_);
    }
    ~PageWindow() { gtk_window_destroy(window_); }

    // What applyContentRules does with the document's list.
    void useRules(const ContentRuleList& list) {
        WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(view_);
        webkit_user_content_manager_remove_all_filters(manager);
        if (list) webkit_user_content_manager_add_filter(manager, list.get());
    }
    void load(const std::string& url) {
        wait([&] { webkit_web_view_load_uri(view_, url.c_str()); });
    }
    void reload() {
        wait([&] { webkit_web_view_reload(view_); });
    }

    // The result of an async function body, once its promise settles.
    std::string evaluate(const std::string& body) {
        std::optional<std::string> out;
        auto [callback, data] = asyncReply([&](GObject* source, GAsyncResult* result) {
            GErrorHolder error;
            JSCValue* value =
                webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, error.out());
            if (!value) {
                out = std::string("error: ") + error.message();
                return;
            }
            GMallocHolder<char> text(jsc_value_to_string(value));
            out = text.get();
            g_object_unref(value);
        });
        webkit_web_view_call_async_javascript_function(view_, body.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
                                                       callback, data);
        EXPECT_TRUE(test::runMainLoopUntil([&] { return out.has_value(); }));
        return out.value_or("");
    }

    WebKitWebView* view() const { return view_; }

private:
    template <class Start>
    void wait(Start start) {
        const int before = finishedLoads_;
        start();
        ASSERT_TRUE(test::runMainLoopUntil([&] { return finishedLoads_ > before; }, 60));
    }
    WebKitWebView* view_;
    GtkWindow* window_;
    int finishedLoads_ = 0;
};

// What the page got: the widths of its images (0 when blocked) and whether
// the script and the frame from the other folder ran. The frame's message may
// come after the load; a blocked frame holds an empty document of the page's
// own, which a frame from another file never is.
constexpr const char* kLoaded = R"(
    const frameRan = await new Promise(ran => {
        if (window.farFrameRan) return ran(true);
        if (document.querySelector('iframe').contentDocument) return ran(false);
        addEventListener('message', () => ran(true));
    });
    return [near.naturalWidth, far.naturalWidth, climb.naturalWidth, !!window.farScriptRan, frameRan].join(' ');
)";

TEST(DocumentAccessFilterEngineTest, ASymbolicLinkOutOfTheFolderLeadsNowhere) {
    test::ensureDisplay();
    test::TempFolder folder;
    const std::string outside = folder.file("outside");
    test::writePNG(outside + "/secret.png", 4, 4);
    write(outside + "/evil.js", "window.outsideRan = true;");
    const std::string root = folder.file("site");
    const std::string page = root + "/page.html";
    // The link as a folder, spelled plainly and with an escaped letter; a
    // link to one file; and what the folder really holds.
    write(page,
          "<!doctype html><img id=near src='near.png'><img id=deep src='sub/deep/deep.png'>"
          "<img id=inner src='inner-link.png'><img id=linked src='out/secret.png'>"
          "<img id=spelled src='o%75t/secret.png'><img id=file src='one.png'>"
          "<script src='out/evil.js'></script>");
    test::writePNG(root + "/near.png", 4, 4);
    test::writePNG(root + "/sub/deep/deep.png", 4, 4);
    std::filesystem::create_symlink(root + "/near.png", root + "/inner-link.png");
    std::filesystem::create_directory_symlink(outside, root + "/out");
    std::filesystem::create_symlink(outside + "/secret.png", root + "/one.png");

    auto document = std::make_shared<LocalDocument>(urlOf(page), std::nullopt, std::nullopt, std::nullopt,
                                                    std::make_shared<AnsweringWorkspace>());
    DocumentAccessFilters filters(Store::adopt(webkit_user_content_filter_store_new(folder.file("rules").c_str())));
    PageWindow tab;
    tab.useRules(prepared(filters, *document));
    tab.load(document->url());
    const std::string loaded = R"(
        return [near, deep, inner, linked, spelled, file].map(i => i.naturalWidth).join(' ') + ' ' + !!window.outsideRan;
    )";
    EXPECT_EQ(tab.evaluate(loaded), "4 4 4 0 0 0 false");

}

TEST(DocumentAccessFilterEngineTest, ALocalPageReadsItsFolderAndTheFolderThePersonAllows) {
    test::ensureDisplay();
    test::TempFolder folder;
    // Spaces, non-ASCII letters and characters that mean something in a
    // pattern, as a person's folders have them.
    const std::string root = folder.file("Belgeler (1) ğ+$");
    const std::string page = root + "/site/page.html";
    write(page,
          "<!doctype html><img id=near src='img/near.png'><img id=far src='../assets/far.png'>"
          "<img id=climb src='..%2fassets/far.png'><script src='../assets/far.js'></script>"
          "<script>addEventListener('message', e => window.farFrameRan = e.data == 'far frame')</script>"
          "<iframe src='../assets/far.html'></iframe>");
    test::writePNG(root + "/site/img/near.png", 4, 4);
    test::writePNG(root + "/assets/far.png", 4, 4);
    write(root + "/assets/far.js", "window.farScriptRan = true;");
    write(root + "/assets/far.html", "<script>parent.postMessage('far frame', '*')</script>");

    auto workspace = std::make_shared<AnsweringWorkspace>();
    auto document = std::make_shared<LocalDocument>(urlOf(page), std::nullopt, std::nullopt, std::nullopt, workspace);
    ASSERT_EQ(document->content(), LocalDocument::Content::webpage());
    DocumentAccessFilters filters(Store::adopt(webkit_user_content_filter_store_new(folder.file("rules").c_str())));

    // WebKit itself would load all of it; the page reads only its own folder.
    PageWindow tab;
    tab.load(document->url());
    EXPECT_EQ(tab.evaluate(kLoaded), "4 4 4 true true");
    tab.useRules(prepared(filters, *document));
    tab.reload();
    EXPECT_EQ(tab.evaluate(kLoaded), "4 0 0 false false");

    // The sibling folder does not hold the page: refused, nothing reloads.
    const auto window = std::make_shared<StandInWindow>();
    int allowed = 0;
    const auto allowFolder = [&](const std::string& answer) {
        workspace->answer = urlOf(answer);
        document->chooseFolder(
            window, [] { return true; },
            [&] {
                ++allowed;
                tab.useRules(prepared(filters, *document));
                tab.reload();
            });
    };
    allowFolder(root + "/assets");
    EXPECT_EQ(document->actionError(), "Choose a folder that contains this file.");
    EXPECT_EQ(allowed, 0);

    // The parent of both: the image and the script load; a climb through an
    // escaped "/" stays refused.
    allowFolder(root);
    ASSERT_EQ(allowed, 1);
    EXPECT_EQ(tab.evaluate(kLoaded), "4 4 0 true true");
    EXPECT_FALSE(document->actionError());

    // Putting the rule lists back (after the blocker's) finds the same list.
    EXPECT_TRUE(filters.filterFor(*document));
    EXPECT_EQ(filters.filterFor(*document), prepared(filters, *document));

    // Where the main frame goes is the navigation policy's decision, not the
    // list's: back and forward between documents keep working.
    write(folder.file("elsewhere.html"), "<title>elsewhere</title>");
    tab.load(urlOf(folder.file("elsewhere.html")));
    EXPECT_EQ(tab.evaluate("return document.title"), "elsewhere");
}

TEST(DocumentAccessFilterEngineTest, OneListPerFolderAndNoneLeftFromEarlierRuns) {
    test::ensureDisplay();
    test::TempFolder folder;
    const std::string storeFolder = folder.file("rules");
    const std::string leftover = std::string(DocumentAccessFilters::identifierPrefix) + "0000";
    {
        // A list an earlier run left, and the content blocker's beside it.
        auto store = Store::adopt(webkit_user_content_filter_store_new(storeFolder.c_str()));
        for (const char* id : {leftover.c_str(), "tr.tovel.Norvale.blocklist-v3"}) {
            bool saved = false;
            auto [callback, data] = asyncReply([&](GObject* source, GAsyncResult* result) {
                ContentRuleList::adopt(webkit_user_content_filter_store_save_finish(
                    WEBKIT_USER_CONTENT_FILTER_STORE(source), result, nullptr));
                saved = true;
            });
            const std::string rules = documentAccessRules({});
            GBytes* bytes = g_bytes_new(rules.data(), rules.size());
            webkit_user_content_filter_store_save(store.get(), id, bytes, nullptr, callback, data);
            g_bytes_unref(bytes);
            ASSERT_TRUE(test::runMainLoopUntil([&] { return saved; }, 60));
        }
    }
    write(folder.file("a/one.html"), "<p>1</p>");
    write(folder.file("a/two.html"), "<p>2</p>");
    write(folder.file("b/three.html"), "<p>3</p>");
    const auto open = [&](const std::string& name) {
        return std::make_unique<LocalDocument>(urlOf(folder.file(name)), std::nullopt, std::nullopt, std::nullopt);
    };
    const auto one = open("a/one.html"), two = open("a/two.html"), three = open("b/three.html");

    auto store = Store::adopt(webkit_user_content_filter_store_new(storeFolder.c_str()));
    DocumentAccessFilters filters(store);
    EXPECT_FALSE(filters.filterFor(*one));
    // Two pages of one folder asked at once share one compilation.
    std::vector<ContentRuleList> lists;
    filters.prepare(*one, [&](const ContentRuleList& list) { lists.push_back(list); });
    filters.prepare(*two, [&](const ContentRuleList& list) { lists.push_back(list); });
    ASSERT_TRUE(test::runMainLoopUntil([&] { return lists.size() == 2; }, 60));
    ASSERT_TRUE(lists[0]);
    EXPECT_EQ(lists[0], lists[1]);

    // Ready already: answered before prepare returns.
    bool atOnce = false;
    filters.prepare(*two, [&](const ContentRuleList& list) { atOnce = list == lists[0]; });
    EXPECT_TRUE(atOnce);

    const ContentRuleList other = prepared(filters, *three);
    ASSERT_TRUE(other);
    EXPECT_NE(other, lists[0]);
    EXPECT_EQ(test::storedRuleListIdentifiers(store.get()),
              (std::set<std::string>{
                  "tr.tovel.Norvale.blocklist-v3",
                  DocumentAccessFilters::identifierFor(documentAccessRules(documentAccessRoots(*one))),
                  DocumentAccessFilters::identifierFor(documentAccessRules(documentAccessRoots(*three)))}));
}

}  // namespace
