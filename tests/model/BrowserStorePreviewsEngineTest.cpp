// Link previews in the window model: stacking over the front page, the page
// limit shared with the tabs, one transition at a time with late animation
// ends ignored, and a preview growing into a tab with its web view.

#include "PagedWindow.hpp"

#include "foundation/Language.hpp"
#include "foundation/Messages.hpp"

#include <gtest/gtest.h>

using namespace norvale;
using namespace norvale::storetest;

namespace {

const double kWait = 60;  // an upper bound only

TEST(BrowserStorePreviewsEngineTest, PreviewsStackOverTheFrontPageAndNameTheTabBeneath) {
    // Three tabs, none pinned, the second selected, so index 0 is a background tab.
    PagedWindow paged(3, 0, 1);
    auto& store = *paged.store;
    const auto front = store.selectedTab();
    const auto background = store.tabs.get()[0];

    // The store checks who asks: only the page in front may open a preview. The same call made by
    // the selected tab below succeeds, so the address is not what stops this one.
    background->openInPreview(address(paged.url(7)));
    EXPECT_TRUE(store.previews.get().empty()) << "a background tab's request is ignored";

    // The panel is opened and the focus token noted first, so that the accepted request can be
    // seen to close the one and renew the other.
    store.setOverlay(BrowserOverlay::Kind::history);
    const Uuid focus = store.webFocusRequest.get();
    front->openInPreview(address(paged.url(7)));
    ASSERT_EQ(store.previews.get().size(), 1u);
    const auto first = store.previews.get().back();
    EXPECT_TRUE(first->isLinkPreview);
    EXPECT_EQ(first->mapParentID.get(), front->id());
    // The store sets these callbacks on a preview as on a tab. Without openInPreview the first
    // preview could not stack the second one below.
    EXPECT_TRUE(first->didChange && first->openInPreview) << "wired";
    EXPECT_FALSE(store.overlay()) << "the panel closes";
    EXPECT_NE(store.webFocusRequest.get(), focus);
    EXPECT_EQ(store.frontmostTab(), first);

    // The selected tab is no longer in front; the preview is.
    front->openInPreview(address(paged.url(8)));
    EXPECT_EQ(store.previews.get().size(), 1u);
    // The same address the tab was just refused is accepted from the preview, because the preview
    // is now the page in front.
    first->openInPreview(address(paged.url(8)));
    ASSERT_EQ(store.previews.get().size(), 2u);
    const auto second = store.previews.get().back();
    // The parent is the tab at the bottom and not the preview below, since previews have no cards
    // on the map. Whichever preview grows, its parent is then a card that can exist there.
    EXPECT_EQ(second->mapParentID.get(), front->id()) << "the whole stack names the same tab";
    first->openInPreview(address(paged.url(9)));
    EXPECT_EQ(store.previews.get().size(), 2u) << "a preview no longer in front is ignored";

    // Neither the session nor the map knows of previews.
    EXPECT_EQ(store.tabs.get().size(), 3u);
    EXPECT_EQ(store.sessionSnapshot().tabs.size(), 3u);
    EXPECT_EQ(store.tabMapNodes().size(), 3u);

    // Only pages open as previews, silently.
    store.notice.set(std::nullopt);
    // A script, a mail address and a web address carrying a user name and password are each
    // refused. The notice was cleared just before, so an empty one afterwards shows that these
    // refusals say nothing, unlike the page limit.
    for (const char* text : {"javascript:alert(1)", "mailto:someone@example.com", "https://user:pw@example.com/"})
        EXPECT_FALSE(store.openLinkPreview(address(text))) << text;
    EXPECT_FALSE(store.notice.get());
    EXPECT_EQ(store.previews.get().size(), 2u);

    // Without a front page there is nothing to stack on.
    PagedWindow empty(0);
    EXPECT_FALSE(empty.store->openLinkPreview(address(paged.url(1))));
}

TEST(BrowserStorePreviewsEngineTest, TabsAndPreviewsTogetherAreLimitedTo64Pages) {
    LanguageCenter::shared().setLanguage(AppLanguage::en);
    PagedWindow paged(60);
    auto& store = *paged.store;
    // 60 tabs and 4 previews make 64 pages, so each of these four still fits and the next one does
    // not.
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(store.openLinkPreview(address(paged.url(100 + i)))) << i;
    EXPECT_FALSE(store.openLinkPreview(address(paged.url(104))));
    EXPECT_EQ(store.notice.get(), "At most 64 pages can be open.");
    EXPECT_EQ(store.previews.get().size(), 4u);
    LanguageCenter::shared().setLanguage(AppLanguage::tr);
    // The notice is worded in the language set at the time of the refusal, so the same request now
    // answers in Turkish.
    EXPECT_FALSE(store.openLinkPreview(address(paged.url(104))));
    EXPECT_EQ(store.notice.get(), "En fazla 64 sayfa açılabilir.");
    // The language is shared by the whole process and would otherwise carry over into whatever
    // runs next.
    LanguageCenter::shared().setLanguage(AppLanguage::en);

    // One tab fewer makes room for one preview more.
    store.closeTab(paged.id(59));
    EXPECT_TRUE(store.previews.get().size() == 4u) << "closing a background tab keeps the previews";
    // 59 tabs and 4 previews are 63 pages, so this preview is the 64th.
    EXPECT_TRUE(store.openLinkPreview(address(paged.url(104))));
}

TEST(BrowserStorePreviewsEngineTest, OneTransitionRunsAtATimeAndLateEndsChangeNothing) {
    PagedWindow paged(2);
    auto& store = *paged.store;
    ASSERT_TRUE(store.openLinkPreview(address(paged.url(5))));
    ASSERT_TRUE(store.openLinkPreview(address(paged.url(6))));
    const auto lower = store.previews.get()[0];
    const auto upper = store.previews.get()[1];

    // Closing.
    EXPECT_TRUE(store.closeFrontPreview());
    EXPECT_EQ(store.previewClosingID.get(), upper->id());
    // The return value tells whether a preview took the command, not whether a close began. During
    // a transition it is still true, so the caller does not go on to close the tab beneath.
    EXPECT_TRUE(store.closeFrontPreview()) << "taken, and nothing changes";
    EXPECT_EQ(store.previewClosingID.get(), upper->id());
    store.expandPreview(upper->id());
    EXPECT_FALSE(store.previewExpandingID.get());
    // A running transition also refuses new previews, and does so without a notice, since no limit
    // has been reached.
    EXPECT_FALSE(store.openLinkPreview(address(paged.url(7))));
    EXPECT_FALSE(store.notice.get());
    // An end counts only if both its kind and its id match the running transition. The first call
    // has the right kind with the wrong preview, the second the right preview with the wrong kind,
    // and both previews stay.
    store.finishPreviewClose(lower->id());
    store.finishPreviewExpand(upper->id());
    EXPECT_EQ(store.previews.get().size(), 2u);
    EXPECT_EQ(store.previewClosingID.get(), upper->id());

    const Uuid focus = store.webFocusRequest.get();
    store.finishPreviewClose(upper->id());
    EXPECT_EQ(store.previews.get(), BrowserStore::TabList{lower});
    EXPECT_TRUE(upper->isDisposed());
    EXPECT_FALSE(store.previewClosingID.get());
    EXPECT_NE(store.webFocusRequest.get(), focus);
    // The same end once more, now with no close running. If it simply removed the front preview,
    // the lower one would be lost.
    store.finishPreviewClose(upper->id());
    EXPECT_EQ(store.previews.get(), BrowserStore::TabList{lower}) << "a duplicate end";

    // Only the front preview starts a transition.
    store.expandPreview(upper->id());
    // The upper preview has left the stack, so its id can start nothing, although the test still
    // holds the object.
    EXPECT_FALSE(store.previewExpandingID.get());

    // Growing.
    store.expandPreview(lower->id());
    EXPECT_EQ(store.previewExpandingID.get(), lower->id());
    // Growing takes the close command as closing does: it returns true but starts no close, as the
    // next line shows.
    EXPECT_TRUE(store.closeFrontPreview());
    EXPECT_FALSE(store.previewClosingID.get());
    EXPECT_FALSE(store.openLinkPreview(address(paged.url(7))));
    // The mirror of the check during closing: a close end with the right id, then a growing end
    // with an unknown id. Neither ends the transition.
    store.finishPreviewClose(lower->id());
    store.finishPreviewExpand(Uuid::random());
    EXPECT_EQ(store.previews.get(), BrowserStore::TabList{lower});

    store.finishPreviewExpand(lower->id());
    EXPECT_TRUE(store.previews.get().empty());
    EXPECT_FALSE(store.previewExpandingID.get());
    // The two restored tabs and the grown preview.
    EXPECT_EQ(store.tabs.get().size(), 3u);
    store.finishPreviewExpand(lower->id());
    EXPECT_EQ(store.tabs.get().size(), 3u) << "a duplicate end";
    EXPECT_FALSE(store.closeFrontPreview()) << "no preview to take the command";
}

TEST(BrowserStorePreviewsEngineTest, TheFrontOfAStackGrowsIntoTheSelectedTabAndTheRestClose) {
    // Four tabs, the first two pinned and the last selected, so the pinned border and the place of
    // the selected tab can be told apart.
    PagedWindow paged(4, 2, 3);
    auto& store = *paged.store;
    const Uuid beneath = paged.id(3);
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(store.openLinkPreview(address(paged.url(10 + i))));
    // This keeps the previews alive after the store drops them, so they can still be asked whether
    // they were disposed.
    const auto stack = store.previews.get();
    const auto grown = stack.back();

    store.expandPreview(grown->id());
    store.finishPreviewExpand(grown->id());
    EXPECT_TRUE(stack[0]->isDisposed());
    EXPECT_TRUE(stack[1]->isDisposed());
    EXPECT_FALSE(grown->isDisposed());
    EXPECT_FALSE(grown->isLinkPreview);
    // The grown tab goes to index 2, straight after the two pinned tabs, and not beside the tab it
    // was stacked on, which moves from index 3 to 4.
    EXPECT_EQ(paged.tabIDs(), (std::vector<Uuid>{paged.id(0), paged.id(1), grown->id(), paged.id(2), beneath}));
    EXPECT_EQ(store.selectedID.get(), grown->id());
    EXPECT_EQ(store.selectionHistory().back(), grown->id());
    // The parent noted when the preview opened becomes its parent on the map.
    EXPECT_EQ(paged.parentInMap(grown->id()), beneath);
    EXPECT_TRUE(store.savePending());
}

// Synced, adopted and reopened tabs count tabs alone, so a window can fill
// up with tabs while a preview is open; the preview then cannot become a
// 65th tab.
TEST(BrowserStorePreviewsEngineTest, APreviewDoesNotGrowIntoAWindowFullOfTabs) {
    LanguageCenter::shared().setLanguage(AppLanguage::en);
    // 63 tabs leave room for exactly one preview under the shared limit of 64 pages.
    PagedWindow paged(63);
    auto& store = *paged.store;
    ASSERT_TRUE(store.openLinkPreview(address(paged.url(100))));
    const auto preview = store.previews.get().back();
    // With 63 tabs there is still room for one more, so growing may start. The window fills up
    // only while the animation runs.
    store.expandPreview(preview->id());
    ASSERT_EQ(store.previewExpandingID.get(), preview->id());
    SyncedTabRecord record;
    record.page = SyncedPage{Uuid::random(), "Remote", paged.url(101)};
    // The record's id is unknown here, so it opens as a new tab. Counted with the preview it would
    // be page 65, but only tabs count on this path, and 63 and 1 make 64.
    store.applySyncedTabs(record);
    ASSERT_EQ(store.tabs.get().size(), 64u);

    store.finishPreviewExpand(preview->id());
    EXPECT_EQ(store.tabs.get().size(), 64u);
    EXPECT_EQ(store.previews.get(), BrowserStore::TabList{preview}) << "the preview stays";
    EXPECT_TRUE(preview->isLinkPreview);
    // The refused end must still clear the transition. Left set, it would block closing, growing
    // and opening previews from then on.
    EXPECT_FALSE(store.previewExpandingID.get());
    EXPECT_EQ(store.notice.get(), tabLimitMessage(64));

    store.notice.set(std::nullopt);
    store.expandPreview(preview->id());
    // The window is already full, so this attempt is refused at the start, with the same notice as
    // a refusal at the end.
    EXPECT_FALSE(store.previewExpandingID.get());
    EXPECT_EQ(store.notice.get(), tabLimitMessage(64));
}

// The page posts a shift-click on a link as the page script does; the
// preview it opens grows into a tab without loading again.
TEST(BrowserStorePreviewsEngineTest, APreviewOpenedFromAPageKeepsItsWebViewWhenItGrows) {
    PagedWindow paged(3, 1, 2);
    auto& store = *paged.store;
    paged.server.serve("/linked", "<title>Linked</title>");
    const std::string linked = paged.server.url("/linked");
    const auto page = store.selectedTab();
    // The page must have finished showing its own address before it posts, or the message would
    // come from a page not yet there.
    ASSERT_TRUE(test::runMainLoopUntil([&] { return paged.shows(*page, paged.url(2)); }, kWait));

    page->handleScriptMessage({"modifiedLinkClick", {{"url", linked}, {"preview", true}}, false, false});
    ASSERT_EQ(store.previews.get().size(), 1u);
    const auto preview = store.previews.get().back();
    ASSERT_TRUE(test::runMainLoopUntil([&] { return paged.shows(*preview, linked); }, kWait));
    // Kept to compare identity: the same pointer after growing means the view was handed over and
    // not built again.
    WebKitWebView* view = preview->webView();
    ASSERT_TRUE(view);
    EXPECT_EQ(paged.server.requestCount("/linked"), 1);

    store.expandPreview(preview->id());
    store.finishPreviewExpand(preview->id());
    ASSERT_EQ(store.tabs.get().size(), 4u);
    EXPECT_EQ(store.tabs.get()[1], preview) << "right after the pinned tab";
    EXPECT_EQ(store.selectedTab(), preview);
    EXPECT_EQ(preview->webView(), view) << "the same web view";
    // A reload would be started from the main loop, so it gets half a second to reach the server
    // before the requests are counted.
    test::spinMainLoop(0.5);
    EXPECT_EQ(preview->webView(), view);
    EXPECT_EQ(paged.server.requestCount("/linked"), 1) << "nothing reloads";
    EXPECT_EQ(std::string(webkit_web_view_get_uri(view)), linked);
    EXPECT_EQ(paged.parentInMap(preview->id()), page->id());
}

}  // namespace
