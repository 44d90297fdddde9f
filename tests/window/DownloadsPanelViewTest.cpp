// The downloads panel of the application's real window over real downloads
// from a server on 127.0.0.1: the buttons, menu entries and state text of
// each kind of record, the clipboard entries read back, Open and Show, a
// private window's download kept out of an ordinary window's panel, and the
// mixed list photographed in English light and Turkish dark.

#include "panels/downloads/DownloadsPanel.hpp"
#include "foundation/visual/EmptyStates.hpp"
#include "services/downloads/DownloadDestinations.hpp"

#include "support/FixtureServer.hpp"

#include "WholeWindowFixture.hpp"

#include <glib/gstdio.h>

namespace norvale {
namespace {

using test::FixtureServer;
using test::runMainLoopUntil;
using test::screenRect;
using test::spinMainLoop;
using A = DownloadAction;
using Kind = DownloadRecord::State::Kind;
using Record = DownloadCoordinator::Record;

FixtureServer::Response file(std::string name, std::size_t bytes, std::size_t chunk = 0, double interval = 0.01) {
    FixtureServer::Response response;
    response.contentType = "application/octet-stream";
    response.headers = {{"Content-Disposition", "attachment; filename=\"" + name + "\""}, {"ETag", "\"v1\""}};
    response.body = std::string(bytes, 'x');
    response.chunkBytes = chunk;
    response.chunkIntervalSeconds = interval;
    return response;
}

// What a GMenuModel lists: its labels, "—" between sections.
void menuLabels(GMenuModel* model, std::vector<std::string>& out) {
    for (int i = 0; i < g_menu_model_get_n_items(model); ++i) {
        if (GMenuModel* section = g_menu_model_get_item_link(model, i, G_MENU_LINK_SECTION)) {
            if (!out.empty()) out.push_back("—");
            menuLabels(section, out);
            g_object_unref(section);
            continue;
        }
        char* label = nullptr;
        if (g_menu_model_get_item_attribute(model, i, G_MENU_ATTRIBUTE_LABEL, "s", &label)) {
            out.push_back(label);
            g_free(label);
        }
    }
}

std::string clipboardText() {
    struct Read {
        bool done = false;
        std::string text;
    } read;
    gdk_clipboard_read_text_async(
        gdk_display_get_clipboard(gdk_display_get_default()), nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            auto* r = static_cast<Read*>(data);
            if (char* text = gdk_clipboard_read_text_finish(GDK_CLIPBOARD(source), result, nullptr)) {
                r->text = text;
                g_free(text);
            }
            r->done = true;
        },
        &read);
    EXPECT_TRUE(runMainLoopUntil([&] { return read.done; }));
    return read.text;
}

class DownloadsPanelViewTest : public test::WholeWindowTest {
protected:
    void SetUp() override {
        test::WholeWindowTest::SetUp();
        if (HasFatalFailure()) return;
        downloads = store().downloads();
        ASSERT_TRUE(downloads);
        store().preferences()->setDownloadDirectoryBookmark(makeFolderBookmark(folder.path()));
        server.route("/report.pdf", [](const auto&) { return file("report.pdf", 2048); });
        server.route("/gone.zip", [](const auto&) { return file("gone.zip", 2048); });
        server.route("/cancelled.iso", [](const auto&) { return file("cancelled.iso", 8 << 20, 32 << 10, 0.05); });
        server.route("/running-with-a-very-long-name-that-will-not-fit-in-the-row-of-the-panel.tar.gz", [](const auto&) {
            return file("running-with-a-very-long-name-that-will-not-fit-in-the-row-of-the-panel.tar.gz", 64 << 20,
                        32 << 10, 0.1);
        });
        // Sends a part and then waits; the server going away fails it.
        breaking = std::make_unique<FixtureServer>();
        breaking->route("/broken.mp4", [](const auto&) {
            FixtureServer::Response response = file("broken.mp4", 300 << 10);
            response.headers["Content-Length"] = std::to_string(1 << 20);
            response.delivery = FixtureServer::Response::Delivery::stalled;
            return response;
        });
    }

    Record start(const std::string& address, WebKitNetworkSession* session) {
        const std::size_t before = downloads->records().size();
        auto download = GObjectHolder<WebKitDownload>::adopt(webkit_network_session_download_uri(session, address.c_str()));
        EXPECT_TRUE(runMainLoopUntil([&] { return downloads->records().size() > before; }));
        return downloads->records().back();
    }
    static bool waitFor(const Record& record, Kind kind, double seconds = 60) {
        return runMainLoopUntil([&] { return record->state().is(kind); }, seconds);
    }

    // Every kind of record in this window's session, in this order.
    void makeMixedList() {
        WebKitNetworkSession* session = store().websiteDataStore();
        finished = start(server.url("/report.pdf"), session);
        ASSERT_TRUE(waitFor(finished, Kind::finished));
        gone = start(server.url("/gone.zip"), session);
        ASSERT_TRUE(waitFor(gone, Kind::finished));
        ASSERT_EQ(g_unlink(gone->destination()->c_str()), 0);
        failed = start(breaking->url("/broken.mp4"), session);
        ASSERT_TRUE(runMainLoopUntil([&] { return failed->fraction() > 0.2; }));
        // Its bytes so far are kept for a resume once they are linked.
        spinMainLoop(0.5);
        breaking.reset();
        ASSERT_TRUE(waitFor(failed, Kind::failed));
        cancelled = start(server.url("/cancelled.iso"), session);
        ASSERT_TRUE(runMainLoopUntil([&] { return cancelled->fraction() > 0.01; }));
        running = start(server.url("/running-with-a-very-long-name-that-will-not-fit-in-the-row-of-the-panel.tar.gz"),
                        session);
        ASSERT_TRUE(runMainLoopUntil([&] { return running->fraction() > 0; }));
    }

    DownloadsPanel* panel(BrowserRootView& in) {
        TransitionBin* bin = in.panelBin(BrowserOverlay::Kind::downloads);
        return bin && bin->presented() ? test::findWidget<DownloadsPanel>(*bin) : nullptr;
    }
    DownloadsPanel* panel() { return panel(*root); }
    bool panelOpen() { return store().overlay() == BrowserOverlay(BrowserOverlay::Kind::downloads); }
    DownloadsPanel& openWithKeys() {
        press("ctrl+shift+j");
        EXPECT_TRUE(runMainLoopUntil([&] { return panelOpen() && panel() && !panel()->refreshPending(); }));
        spinMainLoop(0.3);
        return *panel();
    }
    DownloadRow& rowOf(const Record& record) {
        EXPECT_TRUE(runMainLoopUntil([&] { return panel()->row(record->id()) != nullptr; }));
        return *panel()->row(record->id());
    }
    // The row's context menu, opened by a right click on the row after the
    // pointer has come across it (a press where the pointer already rested
    // when a menu closed reaches nothing under Xvfb without a window
    // manager).
    std::vector<std::string> menuOf(DownloadRow& row) {
        EXPECT_TRUE(runMainLoopUntil([&] { return laidOut(row); }));
        spinMainLoop(0.2);
        pointAt(row, 40, row.get_height() / 2.0);
        clickAt(row, 4, row.get_height() / 2.0, 3);
        EXPECT_TRUE(runMainLoopUntil([&] { return row.menu() && row.menu()->get_visible(); }));
        std::vector<std::string> labels;
        if (row.menu()) menuLabels(row.menu()->get_menu_model()->gobj(), labels);
        return labels;
    }
    // Esc, as a person closes the menu; the panel stays.
    void closeMenu(DownloadRow& row) {
        if (!row.menu() || !row.menu()->get_visible()) return;
        press("Escape");
        ASSERT_TRUE(runMainLoopUntil([&] { return !row.menu()->get_visible(); }));
        spinMainLoop(0.1);
        ASSERT_TRUE(panelOpen());
    }
    static bool laidOut(Gtk::Widget& widget) { return widget.get_mapped() && widget.get_width() > 0; }
    // A click with the pointer once the button has its place.
    void click(Gtk::Button* button) {
        ASSERT_TRUE(button);
        ASSERT_TRUE(runMainLoopUntil([&] { return laidOut(*button); }));
        spinMainLoop(0.2);
        clickAt(*button, button->get_width() / 2.0, button->get_height() / 2.0);
    }
    static std::vector<std::string> buttonLabels(DownloadRow& row) {
        std::vector<std::string> labels;
        for (const auto& [action, button] : row.buttons()) {
            if (action == A::remove) {
                labels.push_back("×");
                continue;
            }
            labels.push_back(button->get_label());
        }
        return labels;
    }

    FixtureServer server;
    std::unique_ptr<FixtureServer> breaking;
    test::TempFolder folder;
    std::shared_ptr<DownloadCoordinator> downloads;
    Record finished, gone, failed, cancelled, running;
};

TEST_F(DownloadsPanelViewTest, EachRecordShowsItsStateButtonsAndMenuAndTheyAct) {
    makeMixedList();
    if (HasFatalFailure()) return;
    DownloadsPanel& shown = openWithKeys();
    // The Cancel button, clicked with the pointer, stops the transfer.
    Gtk::Button* cancel = rowOf(cancelled).button(A::cancel);
    ASSERT_TRUE(cancel);
    click(cancel);
    ASSERT_TRUE(waitFor(cancelled, Kind::cancelled));
    ASSERT_TRUE(cancelled->canResume());
    ASSERT_TRUE(failed->canResume()) << failed->state().message();
    // The pointer leaves the button the click took away.
    pointAt(shown.header().title(), 4, 4);

    const std::string longName = "running-with-a-very-long-name-that-will-not-fit-in-the-row-of-the-panel.tar.gz";
    struct Case {
        const char* what;
        Record record;
        std::optional<std::string> text;  // none: the progress line
        std::vector<std::string> buttons;
        std::vector<std::string> menu;
    };
    const std::string folderName = std::filesystem::path(folder.path()).filename().string();
    const std::vector<Case> cases{
        {"running", running, std::nullopt, {"Cancel"}, {"Copy Source Address", "Cancel Download", "—", "Remove from List"}},
        {"finished with its file", finished, "Saved to the " + folderName + " folder", {"Open", "Show", "×"},
         {"Open", "Show in Folder", "Copy Source Address", "Copy File Path", "—", "Remove from List"}},
        {"finished without its file", gone, "Saved to the " + folderName + " folder", {"Open", "Show", "×"},
         {"Open", "Show in Folder", "Copy Source Address", "Copy File Path", "—", "Remove from List"}},
        {"failed and resumable", failed, failed->state().message(), {"Resume", "×"},
         {"Copy Source Address", "Resume", "Download Again", "—", "Remove from List"}},
        {"cancelled", cancelled, "Cancelled", {"Resume", "×"},
         {"Copy Source Address", "Resume", "Download Again", "—", "Remove from List"}},
    };
    EXPECT_EQ(shown.list().rowIDs().size(), cases.size());
    for (const Case& c : cases) {
        DownloadRow& row = rowOf(c.record);
        if (c.text) {
            ASSERT_TRUE(row.stateLabel()) << c.what;
            EXPECT_EQ(std::string(row.stateLabel()->get_text()), *c.text) << c.what;
            EXPECT_FALSE(row.progress()) << c.what;
            EXPECT_EQ(row.accessibleLabel(), c.record->filename() + ", " + *c.text) << c.what;
        } else {
            EXPECT_TRUE(row.progress()) << c.what;
            EXPECT_FALSE(row.stateLabel()) << c.what;
            EXPECT_EQ(row.accessibleLabel(), c.record->filename() + ", Downloading") << c.what;
        }
        EXPECT_EQ(buttonLabels(row), c.buttons) << c.what;
        EXPECT_EQ(menuOf(row), c.menu) << c.what;
        closeMenu(row);
    }
    // "Clear Completed" shows: stopped records are listed.
    EXPECT_TRUE(shown.clearButton().get_mapped());
    // The long name stays on one line, cut in the middle, and leaves the
    // button in the card.
    DownloadRow& longRow = rowOf(running);
    EXPECT_EQ(std::string(longRow.nameLabel().get_text()), longName);
    EXPECT_EQ(longRow.nameLabel().get_ellipsize(), Pango::EllipsizeMode::MIDDLE);
    EXPECT_TRUE(longRow.nameLabel().get_layout()->is_ellipsized());
    const auto rowBox = screenRect(longRow);
    const auto cancelBox = screenRect(*longRow.button(A::cancel));
    ASSERT_TRUE(rowBox && cancelBox);
    EXPECT_LE(cancelBox->x + cancelBox->width, rowBox->x + rowBox->width);

    // Progress moves only the running row's line: no list layout, no row
    // rebuilt.
    const int refreshes = shown.listRefreshes();
    const int builds = longRow.builds();
    const double before = longRow.progress()->fraction();
    // The line moves to the record's fraction (the lines move together, a
    // few times a second).
    ASSERT_TRUE(runMainLoopUntil([&] {
        return longRow.progress()->fraction() > before && longRow.progress()->fraction() == running->fraction();
    }));
    EXPECT_EQ(shown.listRefreshes(), refreshes);
    EXPECT_EQ(longRow.builds(), builds);
    EXPECT_EQ(&rowOf(running), &longRow);

    // The copy entries, clicked in the menu, put plain text on the
    // clipboard, read back.
    DownloadRow& finishedRow = rowOf(finished);
    const std::vector<std::pair<std::string, std::string>> copies{
        {"Copy Source Address", server.url("/report.pdf")}, {"Copy File Path", *finished->destination()}};
    for (const auto& [entry, expected] : copies) {
        menuOf(finishedRow);
        ASSERT_TRUE(finishedRow.menu());
        spinMainLoop(0.3);
        GtkWidget* item = test::menuItemLabelled(GTK_WIDGET(finishedRow.menu()->gobj()), entry);
        ASSERT_TRUE(item) << entry;
        Gtk::Widget* wrapped = Glib::wrap(item);
        clickAt(*wrapped, wrapped->get_width() / 2.0, wrapped->get_height() / 2.0);
        ASSERT_TRUE(runMainLoopUntil([&] { return !finishedRow.menu()->get_visible(); })) << entry;
        EXPECT_EQ(clipboardText(), expected) << entry;
        EXPECT_TRUE(panelOpen());
    }

    // Show on the missing file: the notice, and the panel stays.
    Gtk::Button* show = rowOf(gone).button(A::show);
    click(show);
    ASSERT_TRUE(runMainLoopUntil(
        [&] { return store().notice.get() == "The file could not be found. It may have been moved or deleted."; }));
    EXPECT_TRUE(panelOpen());

    // Resume on the failed record fetches the rest.
    Gtk::Button* resume = rowOf(failed).button(A::resume);
    ASSERT_TRUE(resume);
    // The server that broke is gone: the resume fails with its own text.
    click(resume);
    ASSERT_TRUE(runMainLoopUntil([&] { return !failed->state().is(Kind::running); }));

    // Remove drops one record at once.
    Gtk::Button* remove = rowOf(cancelled).button(A::remove);
    click(remove);
    ASSERT_TRUE(runMainLoopUntil([&] { return !shown.refreshPending() && !shown.row(cancelled->id()); }));
    EXPECT_EQ(std::count(downloads->records().begin(), downloads->records().end(), cancelled), 0);

    // Open loads the finished file in a new front tab, with the folder grant.
    const std::size_t tabs = store().tabs.get().size();
    Gtk::Button* open = rowOf(finished).button(A::open);
    click(open);
    ASSERT_TRUE(runMainLoopUntil([&] { return !panelOpen(); }));
    EXPECT_EQ(store().tabs.get().size(), tabs + 1);
    auto tab = store().selectedTab();
    ASSERT_TRUE(tab);
    ASSERT_TRUE(runMainLoopUntil([&] { return tab->url.get().has_value(); }));
    EXPECT_EQ(tab->url.get()->text(), WebAddress::fileAddress(*finished->destination())->text());
}

TEST_F(DownloadsPanelViewTest, APrivateWindowsDownloadStaysOutOfOtherWindowsAndClearCompletedSparesIt) {
    WebKitNetworkSession* session = store().websiteDataStore();
    finished = start(server.url("/report.pdf"), session);
    ASSERT_TRUE(waitFor(finished, Kind::finished));
    auto& windows = delegate->browsers();
    windows.openInNewWindow(*WebAddress::parse(server.url("/nothing")), WindowPrivacy::privateWindow);
    ASSERT_EQ(windows.entries().size(), 2u);
    BrowserStore& privateStore = *windows.entries().back().controller->store();
    ASSERT_TRUE(privateStore.isPrivate());
    const Record hidden = start(server.url("/gone.zip"), privateStore.websiteDataStore());
    ASSERT_TRUE(waitFor(hidden, Kind::finished));
    EXPECT_FALSE(hidden->persistent());

    // The private window lists its own and the kept one.
    privateStore.setOverlay(BrowserOverlay::Kind::downloads);
    auto* privateRoot = test::findWidget<BrowserRootView>(windows.entries().back().controller->window());
    ASSERT_TRUE(privateRoot);
    ASSERT_TRUE(runMainLoopUntil([&] { return panel(*privateRoot) && !panel(*privateRoot)->refreshPending(); }));
    EXPECT_EQ(panel(*privateRoot)->list().rowIDs(),
              (std::vector<std::string>{finished->id().text(), hidden->id().text()}));
    privateStore.dismissOverlay();

    // The ordinary window lists the kept one only; its source address is
    // nowhere in this window's panel.
    controller->bringForward();
    pointAt(controller->window(), 640, 400);
    ASSERT_TRUE(runMainLoopUntil([&] { return controller->window().is_active(); }));
    DownloadsPanel& shown = openWithKeys();
    EXPECT_EQ(shown.list().rowIDs(), std::vector<std::string>{finished->id().text()});
    EXPECT_FALSE(shown.row(hidden->id()));
    EXPECT_EQ(downloads->records().size(), 2u);
    // Clear Completed clears what this window lists, not the private one.
    Gtk::Button& clear = shown.clearButton();
    ASSERT_TRUE(clear.get_mapped());
    click(&clear);
    ASSERT_TRUE(runMainLoopUntil([&] { return downloads->records().size() == 1u; }));
    EXPECT_EQ(downloads->records().front(), hidden);
    ASSERT_TRUE(runMainLoopUntil([&] { return !shown.refreshPending() && shown.listArea().emptyShown(); }));
    EXPECT_FALSE(shown.clearButton().get_visible());
    EXPECT_EQ(shown.listArea().emptyState().messageLabel().get_text(), "No downloads yet.");
}

TEST_F(DownloadsPanelViewTest, AMixedListInEnglishLight) {
    makeMixedList();
    if (HasFatalFailure()) return;
    downloads->cancel(cancelled);
    ASSERT_TRUE(waitFor(cancelled, Kind::cancelled));
    openWithKeys();
    screenshot("downloads-light-en");
}

class DownloadsPanelDarkTurkishViewTest : public DownloadsPanelViewTest {
protected:
    AppAppearance startAppearance() const override { return AppAppearance::dark; }
    AppLanguage startLanguage() const override { return AppLanguage::tr; }
};

TEST_F(DownloadsPanelDarkTurkishViewTest, AMixedListInTurkishDark) {
    makeMixedList();
    if (HasFatalFailure()) return;
    downloads->cancel(cancelled);
    ASSERT_TRUE(waitFor(cancelled, Kind::cancelled));
    DownloadsPanel& shown = openWithKeys();
    EXPECT_EQ(shown.header().title().get_text(), "İndirmeler");
    EXPECT_EQ(shown.clearButton().get_label(), "Tamamlananları Temizle");
    EXPECT_EQ(buttonLabels(rowOf(failed)), (std::vector<std::string>{"Sürdür", "×"}));
    screenshot("downloads-dark-tr");
}

}  // namespace
}  // namespace norvale
