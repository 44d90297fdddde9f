// The bookmarks panel in a window whose model has no bookmark store: it lists
// nothing, offers only "All", changes nothing, and an import reads no file
// and says bookmarks are not available instead of reporting 0 added.

#include "panels/bookmarks/BookmarksPanel.hpp"

#include "chrome/ChromeViewSupport.hpp"

using namespace norvale;
using namespace norvale::chrometest;

namespace {

TEST(BookmarksPanelViewTest, WithoutABookmarkStoreNothingIsListedChangedOrRead) {
    ensureChromeDisplay();
    BookmarksPanel* panel = nullptr;
    BrowserRootView::Parts parts;
    std::unique_ptr<ChromeWindow> chrome;
    parts.panels[BrowserOverlay::Kind::bookmarks] = [&]() -> Gtk::Widget* {
        panel = Gtk::make_managed<BookmarksPanel>(chrome->store, BookmarksPanel::Place::floating,
                                                  chrome->fixture.clock);
        return panel->forPlace();
    };
    chrome = std::make_unique<ChromeWindow>(storetest::sessionOf({}), 1000, 720, std::move(parts));
    ASSERT_FALSE(chrome->store->bookmarks);
    chrome->store->setOverlay(BrowserOverlay::Kind::bookmarks);
    chrome->root->refresh();
    chrome->settle();
    ASSERT_TRUE(panel);

    EXPECT_TRUE(panel->emptyShown());
    EXPECT_EQ(panel->emptyState().messageLabel().get_text(), "No bookmarks found.");
    EXPECT_EQ(panel->folderChoices(), std::vector<std::string>{"All"});

    Bookmark b;
    b.id = Uuid::random();
    b.title = "Page";
    b.address = "https://example.com/";
    panel->toggleFavorite(b);
    panel->deleteBookmark(b);
    panel->saveEdited(b);
    chrome->fixture.clock.runDue();
    panel->flush();
    EXPECT_TRUE(panel->emptyShown());

    // A path that would fail if it were read: the message is not a file error.
    panel->importChosenFile("/nonexistent/bookmarks.html");
    EXPECT_FALSE(panel->importing());
    panel->flush();
    EXPECT_EQ(panel->message(), "Bookmarks are not available in this window.");
    EXPECT_TRUE(panel->messageLabel().get_visible());
    EXPECT_EQ(panel->messageLabel().get_text(), "Bookmarks are not available in this window.");
    EXPECT_FALSE(panel->warningLabel().get_visible());

    // With no tab selected the new bookmark's title and address are empty,
    // and Save stays disabled.
    chrome->store->selectedID.set(std::nullopt);
    panel->startNewBookmark();
    ASSERT_TRUE(panel->editor());
    EXPECT_EQ(panel->editor()->titleField().get_text(), "");
    EXPECT_EQ(panel->editor()->addressField().get_text(), "");
    EXPECT_FALSE(panel->editor()->saveButton().is_sensitive());
    panel->editor()->cancel();
    chrome->settle();
    EXPECT_FALSE(panel->editor());
}

}  // namespace
