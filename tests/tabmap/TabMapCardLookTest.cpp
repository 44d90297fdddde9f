// What a tab map card shows and how assistive technologies read it, and the
// lines between cards.

#include "tabmap/TabMapCanvasModel.hpp"
#include "tabmap/TabMapCardLook.hpp"

#include "foundation/Language.hpp"

#include <gtest/gtest.h>

using namespace norvale;

namespace {

// Position and parent keep their defaults; the line test sets them afterwards where they matter.
TabMapNode node(std::string title, std::optional<std::string> url) {
    TabMapNode n;
    n.id = Uuid::random();
    n.title = std::move(title);
    n.url = std::move(url);
    return n;
}

// Switches the language for one scope. The language centre is shared by the whole process, so the
// destructor puts English back even when a failed assertion leaves the test early; otherwise later
// tests would read Turkish texts.
struct Turkish {
    Turkish() { LanguageCenter::shared().setLanguage(AppLanguage::tr); }
    ~Turkish() { LanguageCenter::shared().setLanguage(AppLanguage::en); }
};

}  // namespace

TEST(TabMapCardLookTest, CardsShowTheirStateAndReadAsButtons) {
    struct Case {
        const char* name;
        TabMapNode node;
        CardState state;
        std::string title, status;
        CardBorder border;
        CardPicture picture;
        std::string label, description;
        bool enabled;
    };
    const std::string web = "https://news.example.org/today";
    // State flags not named in a row keep their defaults, and a card without open counts as
    // closed. Together the rows fix the precedence: an open card shows its thumbnail, else its
    // favicon, else the globe; morphing empties the picture even with a thumbnail; a closed card
    // shows the moon. Selection on the canvas wins over the window's selection, and a closed card
    // ignores the latter.
    const std::vector<Case> cases{
        {"open with a thumbnail", node("News", web), {.open = true, .hasThumbnail = true, .hasFavicon = true},
         "News", "news.example.org", CardBorder::plain, CardPicture::thumbnail, "News", "Open Tab", true},
        {"open with an icon", node("News", web), {.open = true, .hasFavicon = true}, "News", "news.example.org",
         CardBorder::plain, CardPicture::favicon, "News", "Open Tab", true},
        {"open without an icon", node("News", web), {.open = true}, "News", "news.example.org", CardBorder::plain,
         CardPicture::globe, "News", "Open Tab", true},
        {"closed: a thumbnail is not shown", node("News", web), {.hasThumbnail = true}, "News",
         "Closed · news.example.org", CardBorder::plain, CardPicture::moon, "News · Closed", "Show Address", true},
        {"closed without an address", node("Notes", std::nullopt), {}, "Notes", "Closed · ", CardBorder::plain,
         CardPicture::moon, "Notes · Closed", "Show Address", false},
        {"the window's selected tab", node("News", web), {.open = true, .windowSelected = true}, "News",
         "news.example.org", CardBorder::windowSelected, CardPicture::globe, "News", "Open Tab", true},
        {"selected on the canvas and in the window", node("News", web),
         {.open = true, .canvasSelected = true, .windowSelected = true}, "News", "news.example.org",
         CardBorder::canvasSelected, CardPicture::globe, "News", "Open Tab", true},
        {"a closed card is never drawn as active", node("News", web), {.windowSelected = true}, "News",
         "Closed · news.example.org", CardBorder::plain, CardPicture::moon, "News · Closed", "Show Address", true},
        {"morphing keeps its picture area empty", node("News", web),
         {.open = true, .morphing = true, .hasThumbnail = true}, "News", "news.example.org", CardBorder::plain,
         CardPicture::empty, "News", "Open Tab", true},
        // An empty title reads as the drawn one, never as an unlabelled button.
        {"an empty title shows the host", node("", web), {.open = true}, "news.example.org", "news.example.org",
         CardBorder::plain, CardPicture::globe, "news.example.org", "Open Tab", true},
        {"an empty closed title shows the host", node("", web), {}, "news.example.org",
         "Closed · news.example.org", CardBorder::plain, CardPicture::moon, "news.example.org · Closed",
         "Show Address", true},
        {"an empty title without a host", node("", "about:blank"), {.open = true}, "Untitled tab", "",
         CardBorder::plain, CardPicture::globe, "Untitled tab", "Open Tab", true},
        {"an address that does not parse", node("", "not an address"), {.open = true}, "Untitled tab", "",
         CardBorder::plain, CardPicture::globe, "Untitled tab", "Open Tab", true},
    };
    for (const auto& c : cases) {
        // The title expected here is the drawn one, so for an empty title it is already the host
        // or the fallback text, and the accessible label is built on the same words.
        const TabMapCardLook look = tabMapCardLook(c.node, c.state);
        EXPECT_EQ(look.title, c.title) << c.name;
        EXPECT_EQ(look.status, c.status) << c.name;
        EXPECT_EQ(look.border, c.border) << c.name;
        EXPECT_EQ(look.picture, c.picture) << c.name;
        EXPECT_EQ(look.accessibleLabel, c.label) << c.name;
        EXPECT_EQ(look.accessibleDescription, c.description) << c.name;
        EXPECT_EQ(look.enabled, c.enabled) << c.name;
        // The three dimming values depend on open alone, so they are checked for each row instead
        // of being listed in it. A closed card keeps 0.65 of its body, 0.45 of its title and 0.35
        // of its icon.
        EXPECT_EQ(look.bodyAlpha, c.state.open ? 1 : 0.65) << c.name;
        EXPECT_EQ(look.titleAlpha, c.state.open ? 1 : 0.45) << c.name;
        EXPECT_EQ(look.iconOpacity, c.state.open ? 0.8 : 0.35) << c.name;
    }
}

TEST(TabMapCardLookTest, TurkishTexts) {
    // Has to exist before the looks are made, because their texts are chosen in the language set
    // at that time.
    Turkish turkish;
    const auto closed = tabMapCardLook(node("", "https://example.com/"), {});
    EXPECT_EQ(closed.status, "Kapalı · example.com");
    EXPECT_EQ(closed.accessibleLabel, "example.com · Kapalı");
    EXPECT_EQ(closed.accessibleDescription, "Adresi Göster");
    // With neither title nor address there is no host to fall back on, so the translated
    // placeholder is used.
    const auto open = tabMapCardLook(node("", std::nullopt), {.open = true});
    EXPECT_EQ(open.title, "Başlıksız sekme");
    EXPECT_EQ(open.accessibleDescription, "Sekmeye Git");
}

TEST(TabMapCardLookTest, LinesJoinCardsToTheirParentsDashedWhenEitherIsClosed) {
    auto parent = node("A", std::nullopt), open = node("B", std::nullopt), closed = node("C", std::nullopt),
         orphan = node("D", std::nullopt), closedParent = node("E", std::nullopt),
         underClosed = node("F", std::nullopt);
    // Only the cards whose line ends are compared or dragged need places of their own; the dashed
    // checks do not depend on position.
    parent.x = 0, open.x = 290, open.y = -100, closed.x = 290, closed.y = 105;
    open.parentID = closed.parentID = parent.id;
    orphan.parentID = Uuid::random();  // a parent that is not on the map
    underClosed.parentID = closedParent.id;
    TabMapCanvasModel model;
    // The lines come out in the order of the child nodes here: open, closed, underClosed. The
    // indexes below rely on it.
    model.setNodes({parent, open, closed, orphan, closedParent, underClosed});
    model.layout(1000, 800);
    // closed and closedParent are left out, so one line has a closed child and another a closed
    // parent.
    const std::unordered_set<Uuid> openIDs{parent.id, open.id, orphan.id, underClosed.id};
    const auto lines = openerLines(model, openIDs);
    // Six cards give three lines: parent and closedParent have no parent, and the parent of orphan
    // is not on the map.
    ASSERT_EQ(lines.size(), 3u);
    // A line runs from the centre of the parent to the centre of the child, in that order.
    const MapPoint from = model.cardRect(parent).centre(), to = model.cardRect(open).centre();
    EXPECT_EQ(lines[0], (OpenerLine{from.x, from.y, to.x, to.y, false}));
    EXPECT_TRUE(lines[1].dashed) << "the child is closed";
    EXPECT_TRUE(lines[2].dashed) << "the parent is closed";

    // A dragged card's lines follow it.
    const MapRect r = model.cardRect(open);
    // Pressed 5 points inside the card's corner so that the press lands on it, then moved 40 to
    // the right at the same height. There is no release, so the line must follow while the drag is
    // still going on.
    model.press({r.x + 5, r.y + 5}, 1);
    model.dragTo({r.x + 45, r.y + 5});
    EXPECT_DOUBLE_EQ(openerLines(model, openIDs)[0].toX, to.x + 40);
}
