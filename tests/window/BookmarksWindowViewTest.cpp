// The bookmarks panel in the application's real window: floating over the
// page from Ctrl+D and embedded in the sidebar from its footer button, driven
// with real keys and pointer; its row menu, its editor sheet and an import
// through the file chooser, read back from the shared bookmark store.

#include "panels/bookmarks/BookmarksPanel.hpp"

#include "chrome/AddressField.hpp"
#include "services/bookmarks/BookmarkImport.hpp"
#include "services/bookmarks/BookmarkStore.hpp"
#include "sidebar/SidebarFooter.hpp"
#include "support/FixtureServer.hpp"

#include "WholeWindowFixture.hpp"

#include <sys/stat.h>

#include <fstream>

namespace norvale::test {
namespace {

// Drives the bookmarks panel of a running window with synthetic keys and pointer, and compares
// what its widgets show with what the bookmark store holds. The fixture's helpers open the panel
// in either place, fill the store and hand back panels and rows that are already on screen. Each
// test then acts, waits for a visible result, lets the panel settle and checks. That order matters
// because input and list updates arrive through the main loop, so a check made straight after a
// key press would see the old state. The floating and the embedded panel read one store, so
// bookmarks seeded before opening appear in both.
std::string fixture(const std::string& name) { return std::string(NORVALE_TEST_FIXTURES) + "/window/fixtures/" + name; }

// Every record gets a fresh random id, so two records with the same title or address are still
// different bookmarks to lookups by id.
Bookmark record(const std::string& title, const std::string& address, const std::string& folder = {},
                bool favorite = false) {
    Bookmark b;
    b.id = Uuid::random();
    b.title = title;
    b.address = address;
    b.folder = folder;
    b.favorite = favorite;
    return b;
}

// Keeps the order of the list, so comparing the result checks the sorting as well as which
// bookmarks are there.
std::vector<std::string> titles(const std::vector<Bookmark>& list) {
    std::vector<std::string> out;
    for (const auto& b : list) out.push_back(b.title);
    return out;
}

class BookmarksWindowTest : public WholeWindowTest {
protected:
    // A fatal assertion in the base SetUp returns from that function alone. The check stops this
    // one from going on with a window that was not built.
    void SetUp() override {
        WholeWindowTest::SetUp();
        if (HasFatalFailure()) return;
        server.serve("/home", "<html><head><title>Home Page</title></head><body>Home</body></html>");
        server.serve("/alpha", "<html><head><title>Alpha Page</title></head><body>Alpha</body></html>");
    }
    // The language sits in a shared object, so both settings go back to English and light.
    // Otherwise a Turkish or dark test would hand its settings on to the next one.
    void TearDown() override {
        LanguageCenter::shared().setLanguage(AppLanguage::en);
        applyAppearance(AppAppearance::light);
    }

    BookmarkStore& bookmarks() { return *delegate->browsers().bookmarks(); }
    // Bookmarks of several folders, titles that sort by number and case.
    void seed() {
        // The order here differs from the sorted order on purpose: "x 10" comes before "x 2". One
        // record has no folder, one is a favorite, and "Alpha Page" points at the local server
        // because the tests really open that row.
        bookmarks().importRecords({record("x 10", "https://ten.example.test/", "Numbers"),
                                   record("Rust Guide", "https://doc.example.test/book", "Docs", true),
                                   record("x 2", "https://two.example.test/", "Numbers"),
                                   record("Alpha Page", server.url("/alpha")),
                                   record("recipes", "https://food.example.test/", "Home / Kitchen")});
    }
    // Looks through records(), which still holds deleted bookmarks with their mark, so a title can
    // be found after its deletion. The first match wins, so titles must be unique within a test. A
    // miss records a failure and returns a blank bookmark, which lets the caller carry on.
    const Bookmark& stored(const std::string& title) {
        for (const auto& b : bookmarks().records())
            if (b.title == title) return b;
        static Bookmark none;
        ADD_FAILURE() << "no bookmark " << title;
        return none;
    }

    // A panel that exists but is not mapped counts as closed, so this can serve as the condition
    // to wait for after a key press.
    BookmarksPanel* floatingPanel() {
        auto* bin = root->panelBin(BrowserOverlay::Kind::bookmarks);
        auto* panel = bin ? findWidget<BookmarksPanel>(*bin) : nullptr;
        return panel && panel->get_mapped() ? panel : nullptr;
    }
    // Returns null while the list slot holds no panel or does not show it, so a non-null result
    // means the list is in view.
    BookmarksPanel* embeddedPanel() {
        auto* panel = findWidget<BookmarksPanel>(sidebar->listSlot());
        return panel && panel->get_mapped() && panel->get_child_visible() ? panel : nullptr;
    }
    // Ctrl+D on a loaded page bookmarks it and opens the floating panel.
    BookmarksPanel& openFloating() {
        // The shortcut needs a page to bookmark. A tab that already has an address is left as it
        // is, so a test can choose its own page first.
        if (!store().selectedTab() || !store().selectedTab()->url.get()) openPage(server.url("/home"));
        press("ctrl+d");
        // Fatal assertions need a function that returns void, and this one returns a reference,
        // hence EXPECT.
        EXPECT_TRUE(runMainLoopUntil([&] { return floatingPanel() != nullptr; }));
        settle(*floatingPanel());
        return *floatingPanel();
    }
    BookmarksPanel& openEmbedded() {
        // The sidebar is docked first so that its footer button is on screen and can be clicked.
        dockSidebar();
        auto& button = sidebar->footer().bookmarksButton();
        clickAt(button, button.get_width() / 2.0, button.get_height() / 2.0);
        // Waits for the slide to end as well, because pointer positions worked out while the list
        // is moving would miss their widgets.
        EXPECT_TRUE(runMainLoopUntil([&] { return embeddedPanel() && !sidebar->listSlot().animating(); }));
        settle(*embeddedPanel());
        return *embeddedPanel();
    }
    // Lets pending input arrive, flushes the panel, then runs the loop again so that the widgets
    // can follow what the flush changed. Call it after anything that alters the list or its
    // filters.
    void settle(BookmarksPanel& panel) {
        spinMainLoop(0.3);
        panel.flush();
        spinMainLoop(0.1);
    }
    // Sends the keys to whatever has the focus, so the search field must have it already. The wait
    // compares lengths, which proves that the text arrived only if the field was empty before.
    void type(BookmarksPanel& panel, const std::string& text) {
        ASSERT_TRUE(runXdotool({"type", "--delay", "30", text}));
        ASSERT_TRUE(runMainLoopUntil([&] { return panel.query().size() >= text.size(); })) << panel.query();
        settle(panel);
    }
    void click(Gtk::Widget& widget, int button = 1) {
        clickAt(widget, widget.get_width() / 2.0, widget.get_height() / 2.0, button);
    }
    // The title leads to the id in the store and the id to the row. The wait ends once the row is
    // both bound and mapped, since a click needs a place on screen. A title that the current
    // filter hides runs into the timeout.
    BookmarkRowView& row(BookmarksPanel& panel, const std::string& title) {
        const Uuid id = stored(title).id;
        EXPECT_TRUE(runMainLoopUntil([&] { return panel.rowFor(id) && panel.rowFor(id)->get_mapped(); }))
            << title << " rows " << panel.rowCount() << " bound " << (panel.rowFor(id) != nullptr) << " list mapped "
            << panel.list().get_mapped() << " h " << panel.scroller().get_height();
        return *panel.rowFor(id);
    }
    // Chooses the menu item of a row's context menu opened with the pointer.
    void chooseFromMenu(BookmarksPanel& panel, const std::string& title, const std::string& item) {
        auto& r = row(panel, title);
        // Button 3 is the secondary button, which opens the context menu.
        clickAt(r, r.get_width() / 3.0, r.get_height() / 2.0, 3);
        ASSERT_TRUE(runMainLoopUntil([&] { return r.menu()->get_mapped(); }));
        spinMainLoop(0.2);
        // The item is found by its displayed label, so callers pass the text in the language of
        // the running test.
        GtkWidget* button = menuItemLabelled(GTK_WIDGET(r.menu()->gobj()), item);
        ASSERT_TRUE(button) << item;
        // The menu is a surface of its own.
        g_signal_emit_by_name(button, "clicked");
        settle(panel);
    }
    // Imports `path` through the file chooser the import button opens: its
    // location field takes the path, Return accepts it.
    void importThroughChooser(BookmarksPanel& panel, const std::string& path) {
        // The end of the import is recognised by a changed message. Two imports in a row must
        // therefore give different texts, or the wait below would never be met.
        const auto before = panel.message();
        click(panel.importButton());
        // The panel holds its chooser before the dialog is necessarily on screen, so the dialog's
        // own window is awaited separately below.
        ASSERT_TRUE(runMainLoopUntil([&] { return panel.importChooser() != nullptr; }));
        GtkWidget* dialog = nullptr;
        ASSERT_TRUE(runMainLoopUntil(
            [&] {
                for (GtkWidget* w : windowsOn(GTK_WINDOW(controller->window().gobj())))
                    if (gtk_widget_get_mapped(w) && GTK_IS_FILE_CHOOSER(w)) dialog = w;
                return dialog != nullptr;
            }));
        spinMainLoop(0.5);
        auto& window = *Glib::wrap(dialog);
        // The pointer is moved over the dialog first so that the keys that follow reach it and not
        // the main window.
        pointAt(window, window.get_width() / 2.0, 20);
        // Ctrl+L switches the GTK file chooser to its location field, where a path can be typed.
        ASSERT_TRUE(runXdotool({"key", "--clearmodifiers", "ctrl+l"}));
        spinMainLoop(0.3);
        ASSERT_TRUE(runXdotool({"type", "--delay", "10", path}));
        spinMainLoop(0.3);
        ASSERT_TRUE(runXdotool({"key", "Return"}));
        // Two stages: the chooser goes away when the path is accepted, and the import then runs on
        // until it has a message to show.
        ASSERT_TRUE(runMainLoopUntil([&] { return !panel.importChooser(); }));
        ASSERT_TRUE(runMainLoopUntil([&] { return !panel.importing() && panel.message() != before; }));
        // Back over the main window, so that later keys go to the panel again.
        pointAt(controller->window(), 640, 400);
        settle(panel);
    }

    // Serves the pages that tests load. The example.test addresses are list data and no test opens
    // them.
    FixtureServer server;
};

TEST_F(BookmarksWindowTest, CtrlDOpensTheFloatingPanelWhichSearchesAndOpensARowInANewTab) {
    seed();
    auto& panel = openFloating();
    // Ctrl+D added the page; the list is in title order, numbers by value.
    EXPECT_EQ(titles(panel.visibleBookmarks()),
              (std::vector<std::string>{"Alpha Page", "Home Page", "recipes", "Rust Guide", "x 2", "x 10"}));
    EXPECT_FALSE(panel.emptyShown());
    // These positions are the indexes given to the folder picker below: 0 is "All" and 3 is
    // "Numbers". "Alpha Page" and "Home Page" have no folder and add no choice.
    EXPECT_EQ(panel.folderChoices(), (std::vector<std::string>{"All", "Docs", "Home / Kitchen", "Numbers"}));
    EXPECT_TRUE(row(panel, "Rust Guide").symbol().get_icon_name() == "starred-symbolic");
    EXPECT_EQ(row(panel, "x 2").detailLabel().get_text(), "Numbers · https://two.example.test/");
    // The field has the focus from the start, which is why type() works here without a click.
    EXPECT_TRUE(panel.searchField().entry().has_focus());
    screenshot("bookmarks-floating-en-light");

    // The query spans fields and follows every keystroke.
    type(panel, "guide https://doc");
    EXPECT_EQ(titles(panel.visibleBookmarks()), (std::vector<std::string>{"Rust Guide"}));
    press("ctrl+a");
    press("BackSpace");
    type(panel, " ");
    EXPECT_EQ(panel.visibleBookmarks().size(), 6u) << "one space finds every bookmark";
    press("BackSpace");
    type(panel, "nothing like it");
    EXPECT_TRUE(panel.emptyShown());
    EXPECT_EQ(panel.emptyState().detailLabel()->get_text(),
              "You can save a page with Ctrl+D, or import the bookmarks of another browser.");
    press("ctrl+a");
    press("BackSpace");
    settle(panel);

    // A folder, then Favorites only, with the pointer.
    panel.folderPicker().set_selected(3);  // the drop-down's list is a popover of its own
    settle(panel);
    EXPECT_EQ(titles(panel.visibleBookmarks()), (std::vector<std::string>{"x 2", "x 10"}));
    // Back to "All" first, since the favorite is in "Docs" and not in "Numbers".
    panel.folderPicker().set_selected(0);
    click(panel.favoritesToggle());
    settle(panel);
    EXPECT_TRUE(panel.favoritesOnly());
    EXPECT_EQ(titles(panel.visibleBookmarks()), (std::vector<std::string>{"Rust Guide"}));
    // The filter has to be off again: "Alpha Page" is no favorite, and its row is needed next.
    click(panel.favoritesToggle());
    settle(panel);

    // A click on a row opens it in a new tab in front and closes the panel.
    const std::size_t tabs = store().tabs.get().size();
    // The tab count was taken before this click, so the difference of one below comes from the row
    // alone.
    click(row(panel, "Alpha Page").openButton());
    ASSERT_TRUE(runMainLoopUntil([&] { return !store().overlay(); }));
    EXPECT_EQ(store().tabs.get().size(), tabs + 1);
    ASSERT_TRUE(store().selectedTab()->url.get());
    EXPECT_EQ(store().selectedTab()->url.get()->text(), server.url("/alpha"));

    // Esc in the field closes the floating panel; reopened, it starts afresh.
    auto& again = openFloating();
    type(again, "x");
    press("Escape");
    ASSERT_TRUE(runMainLoopUntil([&] { return !store().overlay(); }));
    // The "x" typed before Escape must not come back in the reopened panel.
    EXPECT_TRUE(openFloating().query().empty());
}

TEST_F(BookmarksWindowTest, TheRowMenuFlipsTheFavouriteAndDeletesKeepingTheMark) {
    seed();
    auto& panel = openFloating();
    EXPECT_EQ(row(panel, "x 2").menuItems(),
              (std::vector<std::string>{"Open in a New Tab", "Add to Favorites", "Edit", "Delete"}));
    chooseFromMenu(panel, "x 2", "Add to Favorites");
    EXPECT_TRUE(stored("x 2").favorite);
    EXPECT_EQ(row(panel, "x 2").symbol().get_icon_name(), "starred-symbolic");
    // The second entry of the menu follows the bookmark's state, so the same place now offers the
    // reverse action.
    EXPECT_EQ(row(panel, "x 2").menuItems()[1], "Remove from Favorites");

    click(panel.favoritesToggle());
    settle(panel);
    EXPECT_EQ(titles(panel.visibleBookmarks()), (std::vector<std::string>{"Rust Guide", "x 2"}));
    // The filter is still on, so clearing the flag must also take the row out of the visible list
    // while the bookmark itself stays stored.
    chooseFromMenu(panel, "x 2", "Remove from Favorites");
    EXPECT_FALSE(stored("x 2").favorite);
    EXPECT_EQ(titles(panel.visibleBookmarks()), (std::vector<std::string>{"Rust Guide"})) << "left the list";
    click(panel.favoritesToggle());
    settle(panel);

    // The folder chosen stays chosen when its last bookmark goes.
    panel.folderPicker().set_selected(1);  // Docs
    settle(panel);
    chooseFromMenu(panel, "Rust Guide", "Delete");
    EXPECT_TRUE(panel.emptyShown());
    EXPECT_EQ(panel.folder(), "Docs");
    EXPECT_EQ(panel.folderChoices().back(), "Docs");
    // With its last bookmark gone, "Docs" is no longer in its sorted place but is kept at the end:
    // "All", "Home / Kitchen", "Numbers", "Docs". The selected index therefore moves from 1 to 3.
    EXPECT_EQ(panel.folderPicker().get_selected(), panel.folderChoices().size() - 1);
    const Bookmark mark = stored("Rust Guide");
    EXPECT_TRUE(mark.deleted) << "the deletion mark stays for sync";
    // The store writes its file in the background. Reading it before the write has ended could
    // show the state before the deletion.
    ASSERT_TRUE(runMainLoopUntil([&] { return !bookmarks().writing(); }));
    const auto onDisk =
        json::decode<std::vector<Bookmark>>(json::parse(readFile(home.stateFile(BookmarkStore::fileName))));
    EXPECT_TRUE(std::any_of(onDisk.begin(), onDisk.end(), [&](const Bookmark& b) { return b.id == mark.id && b.deleted; }));
    panel.folderPicker().set_selected(0);
    settle(panel);
    // Once another choice is selected, nothing holds the empty folder any more and it drops out of
    // the list.
    EXPECT_EQ(panel.folderChoices(), (std::vector<std::string>{"All", "Home / Kitchen", "Numbers"}));

    // "Open in a New Tab" does what a click does; an ftp address does nothing.
    bookmarks().upsert(record("Files", "ftp://files.example.test/"));  // not stored: not a web address
    const std::size_t tabs = store().tabs.get().size();
    chooseFromMenu(panel, "Alpha Page", "Open in a New Tab");
    ASSERT_TRUE(runMainLoopUntil([&] { return !store().overlay(); }));
    EXPECT_EQ(store().tabs.get().size(), tabs + 1);
}

TEST_F(BookmarksWindowTest, TheSidebarListIsNewEachTimeAndClosesBackToTheTabs) {
    seed();
    auto& first = openEmbedded();
    EXPECT_TRUE(store().sidebarBookmarks.get());
    EXPECT_EQ(sidebar->listSlot().shown(), SidebarSwapBin::Side::second);
    pointAt(first.searchBox(), 20, 10);
    EXPECT_TRUE(first.queryHovered());
    // The click gives the field the focus that the typed text needs.
    click(first.searchBox());
    type(first, "x");
    click(first.favoritesToggle());
    settle(first);
    // "x" is in the favourite's address too.
    EXPECT_EQ(titles(first.visibleBookmarks()), (std::vector<std::string>{"Rust Guide"}));

    // The close button brings the tabs back and leaves the overlay alone.
    const auto overlay = store().overlay();
    click(first.closeButton());
    // The slot is checked only after its slide back has ended.
    ASSERT_TRUE(runMainLoopUntil([&] { return !store().sidebarBookmarks.get() && !sidebar->listSlot().animating(); }));
    EXPECT_EQ(sidebar->listSlot().shown(), SidebarSwapBin::Side::first);
    EXPECT_EQ(store().overlay(), overlay);

    auto& second = openEmbedded();
    EXPECT_NE(&second, &first);
    EXPECT_TRUE(second.query().empty());
    EXPECT_FALSE(second.favoritesOnly());
    EXPECT_TRUE(second.folder().empty());
    // Five and not six: this test opens the list from the sidebar, so no Ctrl+D has added a page.
    EXPECT_EQ(second.visibleBookmarks().size(), 5u);

    // A quick pass from one row to the next leaves the second highlighted.
    auto& a = row(second, "Alpha Page");
    auto& b = row(second, "recipes");
    const auto from = screenPoint(a, a.get_width() / 3.0, a.get_height() / 2.0);
    const auto to = screenPoint(b, b.get_width() / 3.0, b.get_height() / 2.0);
    ASSERT_TRUE(from && to);
    // Both points go into one run with no delay between them, so leaving the first row and
    // entering the second follow each other closely. A late event from the first row must not take
    // the highlight back.
    ASSERT_TRUE(runXdotool(pointerPath({*from, *to}, 0)));
    ASSERT_TRUE(runMainLoopUntil([&] { return pointer() == *to; }));
    spinMainLoop(0.3);
    EXPECT_EQ(second.hoveredBookmark(), stored("recipes").id);
    EXPECT_TRUE(b.has_css_class("hovered"));
    EXPECT_FALSE(a.has_css_class("hovered"));
    screenshot("bookmarks-embedded-en-light");

    // Opening a row keeps the list in the sidebar.
    click(a.openButton());
    ASSERT_TRUE(runMainLoopUntil([&] { return store().selectedTab()->url.get() &&
                                              store().selectedTab()->url.get()->text() == server.url("/alpha"); }));
    // The same panel object is still shown, unlike the floating one, which closes when a row is
    // opened.
    EXPECT_EQ(embeddedPanel(), &second);
}

TEST_F(BookmarksWindowTest, TheEditorSavesOnlyAWebAddressWithATitleAndEscWritesNothing) {
    openPage(server.url("/home"));
    auto& panel = openFloating();  // Ctrl+D added "Home Page"
    // A full copy of the records, so the later comparison notices a change to any bookmark and not
    // just a new count.
    const auto before = bookmarks().records();

    // The add button takes the selected tab's title and address.
    click(panel.addButton());
    ASSERT_TRUE(runMainLoopUntil([&] { return panel.editor() && panel.editor()->get_mapped(); }));
    auto* editor = panel.editor();
    EXPECT_EQ(editor->heading().get_text(), "Edit Bookmark");
    EXPECT_EQ(editor->titleField().get_text(), "Home Page");
    EXPECT_EQ(editor->addressField().get_text().raw(), server.url("/home"));
    EXPECT_EQ(editor->get_transient_for(), &controller->window());
    EXPECT_TRUE(sheetHostFor(GTK_WINDOW(controller->window().gobj()))->hasAttachedSheet());

    struct Case {
        const char* title;
        const char* address;
        bool savable;
    };
    // Covers an upper-case scheme, a scheme other than the web's, a missing host, a user name in
    // the address and a title of spaces only. The last row is valid on purpose: its address stays
    // in the field and is the one saved further down.
    for (const auto& c : std::vector<Case>{{"Page", "HTTPS://EXAMPLE.TEST/", true},
                                           {"Page", "ftp://example.test/", false},
                                           {"Page", "https://", false},
                                           {"Page", "https://user@example.test/", false},
                                           {"   ", "https://example.test/", false},
                                           {"Page", "https://example.test/", true}}) {
        editor->titleField().set_text(c.title);
        editor->addressField().set_text(c.address);
        spinMainLoop(0.05);
        EXPECT_EQ(editor->saveButton().is_sensitive(), c.savable) << c.title << " " << c.address;
    }

    // Return while Save is disabled saves nothing and leaves the sheet up.
    editor->titleField().set_text("");
    // The pointer rests on the sheet so that Return goes there.
    pointAt(*editor, 40, 20);
    press("Return");
    spinMainLoop(0.3);
    EXPECT_EQ(panel.editor(), editor);
    EXPECT_EQ(bookmarks().records(), before);
    // Typed with the keyboard: a title with spaces around words is kept so.
    editor->titleField().grab_focus();
    ASSERT_TRUE(runXdotool({"type", "--delay", "20", " Spaced  words "}));
    spinMainLoop(0.3);
    EXPECT_TRUE(editor->saveButton().is_sensitive());
    press("Return");
    ASSERT_TRUE(runMainLoopUntil([&] { return !panel.editor(); }));
    EXPECT_FALSE(sheetHostFor(GTK_WINDOW(controller->window().gobj()))->hasAttachedSheet());
    // The add button makes a new bookmark even though the sheet was filled from a page that is
    // already stored. The new one goes to the end of the store's list, where the next checks look
    // for it.
    EXPECT_EQ(bookmarks().bookmarks().size(), before.size() + 1);
    EXPECT_EQ(bookmarks().bookmarks().back().title, " Spaced  words ");
    EXPECT_EQ(bookmarks().bookmarks().back().address, "https://example.test/");

    // The pencil edits; Esc closes the sheet and writes nothing.
    pointAt(controller->window(), 640, 400);
    settle(panel);
    // Taken again, because the bookmark saved above is part of the expected state now.
    const auto edited = bookmarks().records();
    click(row(panel, "Home Page").editButton());
    ASSERT_TRUE(runMainLoopUntil([&] { return panel.editor() && panel.editor()->get_mapped(); }));
    panel.editor()->titleField().set_text("Changed");
    pointAt(*panel.editor(), 40, 20);
    press("Escape");
    ASSERT_TRUE(runMainLoopUntil([&] { return !panel.editor(); }));
    EXPECT_EQ(bookmarks().records(), edited);

    // At the limit a new bookmark is refused and the warning line says so.
    std::vector<Bookmark> many;
    // Counting starts at the number already stored, so the total ends exactly at the limit: with 2
    // stored, the loop adds the maximum less 2. The number in each address keeps the fillers from
    // being skipped as duplicates.
    for (std::size_t i = bookmarks().bookmarks().size(); i < BookmarkStore::maximumBookmarks; ++i)
        many.push_back(record("Filler " + std::to_string(i), "https://filler.example.test/" + std::to_string(i)));
    bookmarks().importRecords(many);
    pointAt(controller->window(), 640, 400);
    click(panel.addButton());
    ASSERT_TRUE(runMainLoopUntil([&] { return panel.editor() && panel.editor()->get_mapped(); }));
    // The title is already filled in from the tab, so a new address is enough to make the sheet
    // savable.
    panel.editor()->addressField().set_text("https://one-too-many.example.test/");
    panel.editor()->saveButton().activate();
    // The sheet closes even though the bookmark is refused, so the panel's warning line is what
    // tells the user.
    ASSERT_TRUE(runMainLoopUntil([&] { return !panel.editor(); }));
    settle(panel);
    EXPECT_EQ(bookmarks().bookmarks().size(), BookmarkStore::maximumBookmarks);
    EXPECT_TRUE(panel.warningLabel().get_visible());
    EXPECT_EQ(panel.warningLabel().get_text(), "The bookmark limit has been reached.");
}

TEST_F(BookmarksWindowTest, ImportsThroughTheChooserAddOnceAndRefuseLargeFilesAndFifos) {
    auto& panel = openFloating();
    // Includes the page that Ctrl+D has just added, so all later counts are relative to it.
    const std::size_t start = bookmarks().bookmarks().size();
    importThroughChooser(panel, fixture("bookmarks-export.html"));
    EXPECT_EQ(panel.message(), "3 bookmarks added. Duplicate addresses were skipped.");
    EXPECT_TRUE(panel.messageLabel().get_visible());
    EXPECT_TRUE(panel.messageLabel().get_selectable());
    EXPECT_EQ(bookmarks().bookmarks().size(), start + 3);
    EXPECT_EQ(stored("News & Views").folder, "Reading");

    // The same file again: its three addresses are stored by now, so the count is 0 and the store
    // does not grow.
    importThroughChooser(panel, fixture("bookmarks-export.html"));
    EXPECT_EQ(panel.message(), "0 bookmarks added. Duplicate addresses were skipped.");

    // The Chrome file shares one address with the HTML export.
    importThroughChooser(panel, fixture("bookmarks-chrome.json"));
    EXPECT_EQ(panel.message(), "2 bookmarks added. Duplicate addresses were skipped.");
    // Three from the HTML export and two from the Chrome file.
    EXPECT_EQ(bookmarks().bookmarks().size(), start + 5);
    ASSERT_TRUE(runMainLoopUntil([&] { return !bookmarks().writing(); }));
    // The file must hold the complete records, not just the same number of them.
    EXPECT_EQ(json::decode<std::vector<Bookmark>>(json::parse(readFile(home.stateFile(BookmarkStore::fileName)))),
              bookmarks().records());

    // One byte over the limit: the size text, and nothing of it is taken,
    // though it begins with a bookmark.
    TempFolder folder;
    const std::string large = folder.file("large.html");
    {
        // The inner block closes the stream, so the whole file is on disk before the import reads
        // it.
        std::ofstream out(large, std::ios::binary);
        out << "<DL><DT><A HREF=\"https://large.example.test/\">Large</A></DL>";
        // Spaces fill the file up to the limit plus one byte. The markup takes 60 bytes, which
        // tellp() reports, so the limit less 59 spaces follow.
        out << std::string(std::size_t(maximumBookmarkImportBytes + 1) - std::size_t(out.tellp()), ' ');
    }
    importThroughChooser(panel, large);
    EXPECT_EQ(panel.message(), "The import file exceeds the 8 MB limit.");
    EXPECT_EQ(bookmarks().bookmarks().size(), start + 5);

    // A FIFO with no writer is refused at once.
    const std::string fifo = folder.file("pipe.html");
    // Opening a FIFO for reading normally blocks until a writer appears. An import that did so
    // here would never finish, and the wait in the helper would time out.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    importThroughChooser(panel, fifo);
    EXPECT_EQ(panel.message(),
              "No supported bookmarks were found. Choose an HTML bookmark export of another browser or a Chrome "
              "Bookmarks JSON file.");
    EXPECT_EQ(bookmarks().bookmarks().size(), start + 5);
}

// The same window in Turkish and dark, photographed in both places.
class BookmarksTurkishDarkTest : public BookmarksWindowTest {
protected:
    // Both overrides give the starting state of the window, so it is not switched over after it
    // has been built. The inherited TearDown puts English and light back.
    AppAppearance startAppearance() const override { return AppAppearance::dark; }
    AppLanguage startLanguage() const override { return AppLanguage::tr; }
};

TEST_F(BookmarksTurkishDarkTest, BothPlacesInTurkishAndDark) {
    seed();
    // With the five seeded bookmarks and the page from Ctrl+D this makes eight.
    bookmarks().importRecords({record("Çay Bahçesi", "https://cay.example.test/", "Gezi"),
                               record("Cumartesi Pazarı", "https://pazar.example.test/", "Gezi")});
    auto& floating = openFloating();
    // "Ç" is a letter of its own after "C" in Turkish, so "Cumartesi Pazarı" comes first. If it
    // were sorted as a plain "C", "Çay Bahçesi" would lead, because "a" comes before "u".
    EXPECT_EQ(titles(floating.visibleBookmarks()),
              (std::vector<std::string>{"Alpha Page", "Cumartesi Pazarı", "Çay Bahçesi", "Home Page", "recipes",
                                        "Rust Guide", "x 2", "x 10"}));
    EXPECT_EQ(floating.folderChoices().front(), "Tümü");
    EXPECT_EQ(row(floating, "Alpha Page").menuItems(),
              (std::vector<std::string>{"Yeni Sekmede Aç", "Favorilere Ekle", "Düzenle", "Sil"}));
    screenshot("bookmarks-floating-tr-dark");
    press("Escape");
    ASSERT_TRUE(runMainLoopUntil([&] { return !store().overlay(); }));

    auto& embedded = openEmbedded();
    const auto& row2 = row(embedded, "Çay Bahçesi");
    // The pointer is left on the row so that the picture is taken with the pointer over it.
    pointAt(const_cast<BookmarkRowView&>(row2), row2.get_width() / 3.0, row2.get_height() / 2.0);
    screenshot("bookmarks-embedded-tr-dark");
}

}  // namespace
}  // namespace norvale::test
