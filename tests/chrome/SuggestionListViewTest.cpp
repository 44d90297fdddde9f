// The suggestion rows: the list's height for its rows under the window's
// limit, the highlighted row scrolled into view, and a press opening a row.

#include "chrome/SuggestionList.hpp"

#include "ChromeViewSupport.hpp"

using namespace norvale;
using namespace norvale::chrometest;

namespace {

std::vector<AddressSuggestion> rowsOf(int count) {
    std::vector<AddressSuggestion> rows;
    for (int i = 0; i < count; ++i) {
        AddressSuggestion row;
        row.id = "history-" + std::to_string(i);
        row.title = "Page " + std::to_string(i);
        row.detail = "example.com/" + std::to_string(i);
        row.destination = {SuggestionDestination::Kind::history, Uuid::random(), "https://example.com/" + std::to_string(i)};
        rows.push_back(row);
    }
    return rows;
}

// The list at the top of a window of its own.
void present(Gtk::Window& window, SuggestionList& list) {
    window.set_default_size(600, 400);
    window.set_decorated(false);
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL);
    box->append(list);
    window.set_child(*box);
    window.present();
}

TEST(SuggestionListViewTest, TheListIsAsTallAsItsRowsUpToTheLimitAndFollowsTheHighlight) {
    struct Case {
        std::size_t rows;
        double limit, height;
    } cases[] = {{3, 320, 132}, {10, 320, 320}, {0, 320, 0}, {4, 0, 0}, {7, 400, 308}};
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(SuggestionList::listHeight(c.rows, c.limit), c.height) << c.rows;

    ensureChromeDisplay();
    std::vector<std::string> opened;
    auto* list = Gtk::make_managed<SuggestionList>([&](const AddressSuggestion& row) { opened.push_back(row.id); });
    Gtk::Window window;
    present(window, *list);
    const auto rows = rowsOf(10);
    list->show(rows, std::nullopt, 320);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return list->get_mapped() && list->get_height() == 320; }, kWait));
    waitFrames(window, 2);
    EXPECT_EQ(list->rows().size(), 10u);
    EXPECT_EQ(list->rows()[0]->get_height(), 42);

    // The last row comes into view at the bottom edge, the first back at the top.
    list->show(rows, "history-9", 320);
    waitFrames(window, 2);
    auto adjustment = list->get_vadjustment();
    EXPECT_NEAR(adjustment->get_value(), 9 * 44 + 42 - 320, 1);
    EXPECT_TRUE(list->rows()[9]->has_css_class("selected-suggestion"));
    EXPECT_FALSE(list->rows()[0]->has_css_class("selected-suggestion"));
    list->show(rows, "history-0", 320);
    waitFrames(window, 2);
    EXPECT_NEAR(adjustment->get_value(), 0, 1);

    g_signal_emit_by_name(list->rows()[2]->gobj(), "clicked");
    EXPECT_EQ(opened, (std::vector<std::string>{"history-2"}));
    list->show(rowsOf(3), std::nullopt, 320);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return !list->resizing(); }, kWait));
    waitFrames(window, 2);
    EXPECT_EQ(list->get_height(), 132);
}

TEST(SuggestionListViewTest, ARowCountChangeMovesTheHeightAndALaterOneTurnsItFromWhereItIs) {
    ensureChromeDisplay();
    auto* list = Gtk::make_managed<SuggestionList>([](const AddressSuggestion&) {});
    Gtk::Window window;
    present(window, *list);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return list->get_mapped(); }, kWait));
    const auto all = rowsOf(6);
    auto first = [&](std::size_t n) { return std::vector<AddressSuggestion>(all.begin(), all.begin() + n); };
    // The first rows take their height at once.
    list->show(first(3), std::nullopt, 320);
    EXPECT_DOUBLE_EQ(list->shownHeight(), 132);
    EXPECT_FALSE(list->resizing());
    waitFrames(window, 2);

    // Six rows: the three kept rows stay as they are, the new ones fade in.
    list->show(first(6), std::nullopt, 320);
    EXPECT_DOUBLE_EQ(list->shownHeight(), 132);
    EXPECT_DOUBLE_EQ(list->targetHeight(), 264);
    EXPECT_TRUE(list->resizing());
    EXPECT_DOUBLE_EQ(list->rowOpacity(0), 1);
    EXPECT_LT(list->rowOpacity(5), 1);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return list->shownHeight() > 140; }, kWait));
    // Two rows before it got there: it turns back from where it is, never
    // growing further.
    double last = list->shownHeight();
    list->show(first(2), std::nullopt, 320);
    EXPECT_DOUBLE_EQ(list->targetHeight(), 88);
    bool grew = false;
    ASSERT_TRUE(test::runMainLoopUntil(
        [&] {
            grew = grew || list->shownHeight() > last + 1e-9;
            last = list->shownHeight();
            return !list->resizing();
        },
        kWait));
    EXPECT_FALSE(grew);
    EXPECT_DOUBLE_EQ(list->shownHeight(), 88);
    waitFrames(window, 2);
    EXPECT_EQ(list->get_height(), 88);
    EXPECT_DOUBLE_EQ(list->rowOpacity(1), 1);

    // A row whose text changes under the same id is the same row: it shows
    // the new text without fading in again.
    auto changed = first(2);
    changed[0].title = "Renamed";
    list->show(changed, std::nullopt, 320);
    EXPECT_DOUBLE_EQ(list->rowOpacity(0), 1);
    EXPECT_FALSE(list->resizing());
    std::function<bool(Gtk::Widget&)> showsRenamed = [&](Gtk::Widget& widget) {
        if (auto* text = dynamic_cast<Gtk::Label*>(&widget); text && text->get_text() == "Renamed") return true;
        for (Gtk::Widget* child = widget.get_first_child(); child; child = child->get_next_sibling())
            if (showsRenamed(*child)) return true;
        return false;
    };
    EXPECT_TRUE(showsRenamed(*list->rows()[0]));
}

}  // namespace
