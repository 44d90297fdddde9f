// The panel kit on screen: the list's height and scrolling, rows shown in
// the widgets of the rows they replace, one accessible element per row, the header's close button, texts shown literally, tasks
// cancelled with their view, and the root view making a fresh panel each
// time one opens.

#include "panels/PanelCard.hpp"
#include "panels/PanelList.hpp"
#include "panels/PanelSymbols.hpp"
#include "panels/PanelText.hpp"

#include "chrome/ChromeViewSupport.hpp"

#include <gtkmm/adjustment.h>

#include <algorithm>

using namespace norvale;
using namespace norvale::chrometest;

namespace {

using test::hasAccessibleLabel;
using test::isAccessibleHidden;

std::vector<PanelListRow> rows(int count) {
    std::vector<PanelListRow> out;
    for (int i = 0; i < count; ++i) {
        const std::string title = "Row " + std::to_string(i);
        out.push_back({"row" + std::to_string(i), title, [title] {
                           auto* content = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 12);
                           content->append(*plainLabel(title));
                           content->append(*plainLabel("detail"));
                           return makePanelRowButton(*content, composedLabel({title, "detail"}), 42);
                       }});
    }
    return out;
}

struct ListWindow {
    Gtk::Window window;
    PanelList* list = Gtk::make_managed<PanelList>();
    ListWindow() {
        list->setRowPitch(44);
        auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 0);
        box->append(*list);
        window.set_default_size(600, 700);
        window.set_child(*box);
        window.present();
        EXPECT_TRUE(test::runMainLoopUntil([&] { return list->get_mapped(); }, kWait));
    }
    ~ListWindow() { window.unset_child(); }
    void settle() {
        test::spinMainLoop(0.4);
        waitFrames(window, 3);
    }
};

}  // namespace

TEST(PanelKitViewTest, ListHeightFollowsTheRowsUpToTheLimitAndAScrolledRowComesIntoView) {
    ensureChromeDisplay();
    ListWindow w;
    w.list->setRows(rows(3));
    w.settle();
    EXPECT_DOUBLE_EQ(w.list->targetHeight(), 132);
    EXPECT_EQ(w.list->get_height(), 132);

    // Ten rows: the default limit, and the last row, asked for in the same
    // turn as the rows themselves, is in view once they are laid out.
    w.list->setRows(rows(10));
    w.list->scrollRowIntoView("row9");
    w.settle();
    EXPECT_DOUBLE_EQ(w.list->targetHeight(), 320);
    EXPECT_EQ(w.list->get_height(), 320);
    auto adjustment = w.list->get_vadjustment();
    Gtk::Widget* last = w.list->rowWidget("row9");
    ASSERT_TRUE(last);
    graphene_rect_t bounds;
    ASSERT_TRUE(gtk_widget_compute_bounds(last->gobj(), GTK_WIDGET(w.list->column().gobj()), &bounds));
    EXPECT_GE(bounds.origin.y, adjustment->get_value());
    EXPECT_LE(bounds.origin.y + bounds.size.height, adjustment->get_value() + adjustment->get_page_size() + 0.5);
    EXPECT_GT(adjustment->get_value(), 0);

    // Back to the first row: the list scrolls up only as far as it needs.
    w.list->scrollRowIntoView("row0");
    w.settle();
    EXPECT_DOUBLE_EQ(adjustment->get_value(), 0);

    // Rows that stay keep their widgets; a row that is gone is gone.
    Gtk::Widget* kept = w.list->rowWidget("row1");
    w.list->setRows(rows(2));
    EXPECT_EQ(w.list->rowWidget("row1"), kept);
    EXPECT_EQ(w.list->rowWidget("row5"), nullptr);
    EXPECT_EQ(w.list->rowIDs(), (std::vector<std::string>{"row0", "row1"}));
}

namespace {

// Rows of their own height (one line of text) whose estimate is wrong on
// purpose: the list must correct the scroll range as rows are measured.
std::vector<PanelListRow> measuredRows(int count) {
    std::vector<PanelListRow> out;
    for (int i = 0; i < count; ++i) {
        const std::string title = "Row " + std::to_string(i);
        out.push_back({"row" + std::to_string(i), title,
                       [title] {
                           auto* content = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 0);
                           content->append(*plainLabel(title));
                           return makePanelRowButton(*content, title);
                       },
                       [](int) { return 80.0; }});
    }
    return out;
}

graphene_rect_t boundsIn(Gtk::Widget& row, PanelList& list) {
    graphene_rect_t bounds{};
    EXPECT_TRUE(gtk_widget_compute_bounds(row.gobj(), list.column().gobj(), &bounds));
    return bounds;
}

// Every point of the view lies on a made row or in the spacing between two.
void expectViewCovered(PanelList& list) {
    auto adjustment = list.get_vadjustment();
    const double top = adjustment->get_value(), bottom = top + adjustment->get_page_size();
    double reached = top;
    for (Gtk::Widget* row : list.rowWidgets()) {
        const graphene_rect_t b = boundsIn(*row, list);
        if (b.origin.y + b.size.height <= reached) continue;
        EXPECT_LE(b.origin.y, reached + PanelList::rowSpacing + 0.5) << "a gap above y=" << b.origin.y;
        reached = b.origin.y + b.size.height;
    }
    EXPECT_GE(reached + 0.5, bottom) << "the view is not filled at its bottom";
}

// The row nearest the view's top, and its distance from it.
std::pair<std::string, double> topRow(PanelList& list) {
    const double top = list.get_vadjustment()->get_value();
    for (const std::string& id : list.rowIDs())
        if (Gtk::Widget* row = list.rowWidget(id)) {
            const graphene_rect_t b = boundsIn(*row, list);
            if (b.origin.y + b.size.height > top) return {id, b.origin.y - top};
        }
    return {};
}

}  // namespace

TEST(PanelKitViewTest, ALongListMakesOnlyTheRowsInViewAndScrollsToAnyOfThem) {
    ensureChromeDisplay(true);
    ListWindow w;
    w.list->setRowPitch(std::nullopt);
    w.list->setRows(measuredRows(5000));
    w.settle();
    auto adjustment = w.list->get_vadjustment();
    EXPECT_EQ(w.list->get_height(), 320);
    EXPECT_LT(w.list->rowWidgets().size(), 30u);
    EXPECT_TRUE(w.list->rowWidget("row0"));
    EXPECT_FALSE(w.list->rowWidget("row4999"));
    expectViewCovered(*w.list);

    // A click at the foot of the scroll bar with the real pointer: the very
    // end, the last row in full at the bottom, the scroll range what the
    // rows add up to. (Without a window manager input goes to the window
    // under the pointer.)
    w.list->set_overlay_scrolling(false);
    w.settle();
    auto pointAt = [&](Gtk::Widget& widget, double x, double y) {
        graphene_point_t in = GRAPHENE_POINT_INIT(static_cast<float>(x), static_cast<float>(y)), out;
        EXPECT_TRUE(gtk_widget_compute_point(widget.gobj(), GTK_WIDGET(w.window.gobj()), &in, &out));
        double dx = 0, dy = 0;
        gtk_native_get_surface_transform(GTK_NATIVE(w.window.gobj()), &dx, &dy);
        return test::runXdotool({"mousemove", "--sync", std::to_string(static_cast<int>(out.x + dx)),
                                 std::to_string(static_cast<int>(out.y + dy))});
    };
    Gtk::Widget& bar = *w.list->get_vscrollbar();
    ASSERT_TRUE(pointAt(bar, bar.get_width() / 2.0, bar.get_height() - 2));
    ASSERT_TRUE(test::runXdotool({"click", "1"}));
    ASSERT_TRUE(test::runMainLoopUntil([&] { return w.list->rowWidget("row4999") != nullptr; }, kWait));
    w.settle();
    Gtk::Widget* last = w.list->rowWidget("row4999");
    ASSERT_TRUE(last);
    const graphene_rect_t end = boundsIn(*last, *w.list);
    EXPECT_DOUBLE_EQ(adjustment->get_upper(), w.list->contentHeight());
    EXPECT_DOUBLE_EQ(adjustment->get_value(), adjustment->get_upper() - adjustment->get_page_size());
    EXPECT_DOUBLE_EQ(end.origin.y + end.size.height, adjustment->get_upper());
    EXPECT_LT(w.list->rowWidgets().size(), 30u);
    expectViewCovered(*w.list);

    // The real wheel, up over the rows: rows above come in measured, the
    // view stays full.
    ASSERT_TRUE(pointAt(*w.list, w.list->get_width() / 2.0, 160));
    const double before = adjustment->get_value();
    for (int i = 0; i < 6; ++i) ASSERT_TRUE(test::runXdotool({"click", "4"}));
    ASSERT_TRUE(test::runMainLoopUntil([&] { return adjustment->get_value() < before - 100; }, kWait));
    w.settle();
    expectViewCovered(*w.list);

    // A far row, not made yet, comes into view.
    w.list->scrollRowIntoView("row2500");
    w.settle();
    Gtk::Widget* far = w.list->rowWidget("row2500");
    ASSERT_TRUE(far);
    const graphene_rect_t farBounds = boundsIn(*far, *w.list);
    EXPECT_GE(farBounds.origin.y, adjustment->get_value() - 0.5);
    EXPECT_LE(farBounds.origin.y + farBounds.size.height, adjustment->get_value() + adjustment->get_page_size() + 0.5);
    expectViewCovered(*w.list);

    // A row above the view grows after it was measured: the row at the top
    // of the view stays where it was on screen.
    const auto [topID, topOffset] = topRow(*w.list);
    ASSERT_FALSE(topID.empty());
    const int topIndex = std::stoi(topID.substr(3));
    Gtk::Widget* above = w.list->rowWidget("row" + std::to_string(topIndex - 1));
    ASSERT_TRUE(above);
    auto* content = dynamic_cast<Gtk::Box*>(dynamic_cast<Gtk::Button*>(above)->get_child());
    ASSERT_TRUE(content);
    content->append(*plainLabel("second line"));
    content->append(*plainLabel("third line"));
    w.list->rowsResized();
    w.settle();
    const auto [laterID, laterOffset] = topRow(*w.list);
    EXPECT_EQ(laterID, topID);
    EXPECT_NEAR(laterOffset, topOffset, 0.5);
    expectViewCovered(*w.list);
}

namespace {

// A row button that can show another row: its title label is rebound.
struct TitledRow : Gtk::Button {
    Gtk::Label* title = plainLabel("");
    explicit TitledRow(const std::string& text) {
        set_child(*title);
        title->set_text(text);
    }
};

std::vector<PanelListRow> rebindableRows(const std::string& prefix, int count) {
    std::vector<PanelListRow> out;
    for (int i = 0; i < count; ++i) {
        const std::string title = prefix + " " + std::to_string(i);
        out.push_back({prefix + std::to_string(i), title, [title] { return Gtk::make_managed<TitledRow>(title); }, {},
                       [title](Gtk::Widget& spare) {
                           auto* row = dynamic_cast<TitledRow*>(&spare);
                           if (!row) return false;
                           row->title->set_text(title);
                           return true;
                       }});
    }
    return out;
}

}  // namespace

TEST(PanelKitViewTest, NewRowsShowThemselvesInTheWidgetsOfTheRowsTheyReplace) {
    ensureChromeDisplay();
    ListWindow w;
    w.list->setRows(rebindableRows("Old", 12));
    w.settle();
    const std::vector<Gtk::Widget*> before = w.list->rowWidgets();
    ASSERT_FALSE(before.empty());
    // The pointer was over a row that is replaced.
    before.front()->set_state_flags(Gtk::StateFlags::PRELIGHT, false);

    w.list->setRows(rebindableRows("New", 12));
    // The rows in view at once, the ones below them after the frame.
    const std::vector<Gtk::Widget*> after = w.list->rowWidgets();
    ASSERT_FALSE(after.empty());
    EXPECT_LT(after.size(), before.size());
    for (std::size_t i = 0; i < after.size(); ++i) {
        const std::string id = w.list->rowIDs()[i];
        SCOPED_TRACE(id);
        // One of the widgets it had, showing the new row, fading in as a
        // new row does, and not hovered.
        EXPECT_NE(std::find(before.begin(), before.end(), after[i]), before.end());
        EXPECT_EQ(w.list->rowWidget(id), after[i]);
        auto* row = dynamic_cast<TitledRow*>(after[i]);
        ASSERT_TRUE(row);
        EXPECT_EQ(row->title->get_text().raw(), "New " + std::to_string(i));
        EXPECT_LT(w.list->rowOpacity(id), 1);
        EXPECT_FALSE((after[i]->get_state_flags() & Gtk::StateFlags::PRELIGHT) == Gtk::StateFlags::PRELIGHT);
    }
    w.settle();
    const std::vector<Gtk::Widget*> settled = w.list->rowWidgets();
    EXPECT_EQ(settled.size(), before.size());
    for (Gtk::Widget* widget : settled) EXPECT_NE(std::find(before.begin(), before.end(), widget), before.end());
    expectViewCovered(*w.list);
    for (const std::string& id : w.list->rowIDs()) {
        if (w.list->rowWidget(id)) {
            EXPECT_DOUBLE_EQ(w.list->rowOpacity(id), 1) << id;
        }
    }

    // Rows that cannot show themselves in another's widget get their own.
    w.list->setRows(rows(3));
    for (Gtk::Widget* widget : w.list->rowWidgets()) EXPECT_FALSE(dynamic_cast<TitledRow*>(widget));
}

TEST(PanelKitViewTest, EachRowIsOneAccessibleElementWithItsComposedLabel) {
    ensureChromeDisplay();
    ListWindow w;
    w.list->setRows(rows(2));
    w.settle();
    Gtk::Widget* row = w.list->rowWidget("row1");
    ASSERT_TRUE(row);
    EXPECT_TRUE(hasAccessibleLabel(*row, "Row 1, detail"));
    auto* button = dynamic_cast<Gtk::Button*>(row);
    ASSERT_TRUE(button && button->get_child());
    EXPECT_TRUE(isAccessibleHidden(*button->get_child()));
    setPanelRowSelected(*row, true);
    EXPECT_TRUE(row->has_css_class("selected-row"));
    setPanelRowSelected(*row, false);
    EXPECT_FALSE(row->has_css_class("selected-row"));
    EXPECT_EQ(composedLabel({"Title", "", "detail"}), "Title, detail");
}

TEST(PanelKitViewTest, HeaderClosesWithItsButtonAndShowsRemoteTextsLiterally) {
    ensureChromeDisplay();
    int closed = 0;
    auto* header = Gtk::make_managed<PanelHeader>("clock", "<b>Tom & Jerry</b> _x", "Close History", [&] { ++closed; });
    Gtk::Window window;
    window.set_child(*header);
    window.present();
    EXPECT_EQ(header->title().get_text(), "<b>Tom & Jerry</b> _x");
    EXPECT_FALSE(header->title().get_use_markup());
    EXPECT_FALSE(header->title().get_use_underline());
    EXPECT_EQ(header->closeButton().get_tooltip_text(), "Close History (Esc)");
    EXPECT_TRUE(hasAccessibleLabel(header->closeButton(), "Close History"));
    EXPECT_TRUE(isAccessibleHidden(header->symbol()));
    EXPECT_EQ(header->symbol().get_icon_name(), "document-open-recent-symbolic");
    int chipped = 0;
    Gtk::Button* chip = header->addChip("Clear", [&] { ++chipped; });
    click(*chip);
    click(header->closeButton());
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(chipped, 1);
    EXPECT_TRUE(chip->has_css_class("browser-chip"));
    EXPECT_EQ(menuItemLabel("snake_case_name"), "snake__case__name");
    window.unset_child();
}

TEST(PanelKitViewTest, SymbolTableMapsTheDesignsNamesAndPassesOthersThrough) {
    ensureChromeDisplay();
    auto theme = Gtk::IconTheme::get_for_display(Gdk::Display::get_default());
    for (const char* symbol : {"xmark", "clock", "command", "rectangle.on.rectangle", "hand.raised", "terminal",
                               "arrow.down.circle", "bookmark", "star.fill", "trash"}) {
        const std::string icon = symbolIconName(symbol);
        EXPECT_NE(icon, symbol);
        // The theme answers a name it lacks with its "missing" image.
        auto found = theme->lookup_icon(icon, 16);
        ASSERT_TRUE(found) << symbol;
        EXPECT_EQ(found->get_icon_name().raw(), icon) << symbol;
    }
    EXPECT_EQ(symbolIconName("edit-copy-symbolic"), "edit-copy-symbolic");
}

TEST(PanelKitViewTest, TasksAreCancelledWithTheirPanel) {
    ensureChromeDisplay();
    GObjectHolder<GCancellable> viewTask, firstRequest, secondRequest;
    {
        Gtk::Window window;
        auto* card = Gtk::make_managed<PanelCard>();
        viewTask = GObjectHolder<GCancellable>::retain(card->tasks().cancellable());
        firstRequest = GObjectHolder<GCancellable>::retain(card->tasks().replaceRequest());
        secondRequest = GObjectHolder<GCancellable>::retain(card->tasks().replaceRequest());
        // A new request cancels the one it replaces, not the view's own work.
        EXPECT_TRUE(g_cancellable_is_cancelled(firstRequest.get()));
        EXPECT_FALSE(g_cancellable_is_cancelled(secondRequest.get()));
        window.set_child(*card->inGlass());
        window.present();
        test::spinMainLoop(0.1);
        EXPECT_FALSE(g_cancellable_is_cancelled(viewTask.get()));
        window.unset_child();
        test::spinMainLoop(0.05);
    }
    EXPECT_TRUE(g_cancellable_is_cancelled(viewTask.get()));
    EXPECT_TRUE(g_cancellable_is_cancelled(secondRequest.get()));
}

TEST(PanelKitViewTest, RootViewBuildsAFreshPanelEachOpeningAlsoWhileTheLastOneFadesOut) {
    ensureChromeDisplay();
    int built = 0;
    std::vector<std::shared_ptr<bool>> alive;
    BrowserRootView::Parts parts;
    parts.panels[BrowserOverlay::Kind::history] = [&]() -> Gtk::Widget* {
        ++built;
        auto* card = Gtk::make_managed<PanelCard>();
        card->append(*Gtk::make_managed<PanelHeader>("clock", "History " + std::to_string(built), "Close", [] {}));
        auto flag = std::make_shared<bool>(true);
        alive.push_back(flag);
        card->signal_destroy().connect([flag] { *flag = false; });
        return card->inGlass();
    };
    ChromeWindow chrome(storetest::sessionOf({storetest::savedTab("https://start.test/", "Start")}), 1000, 720,
                        std::move(parts));
    BrowserStore& store = *chrome.store;

    store.setOverlay(BrowserOverlay(BrowserOverlay::Kind::history));
    chrome.settle();
    EXPECT_EQ(built, 1);
    // Closed, and opened again while it still fades out: a new panel, and
    // the old one goes once it has faded.
    store.dismissOverlay();
    chrome.root->refresh();
    ASSERT_TRUE(chrome.root->panelBin(BrowserOverlay::Kind::history));
    EXPECT_FALSE(chrome.root->panelBin(BrowserOverlay::Kind::history)->presented());
    store.setOverlay(BrowserOverlay(BrowserOverlay::Kind::history));
    chrome.root->refresh();
    EXPECT_EQ(built, 2);
    EXPECT_EQ(chrome.root->leavingPanelCount(), 1u);
    ASSERT_EQ(alive.size(), 2u);
    EXPECT_TRUE(test::runMainLoopUntil([&] { return !*alive[0]; }, kWait));
    EXPECT_EQ(chrome.root->leavingPanelCount(), 0u);
    EXPECT_TRUE(*alive[1]);

    // Closed for good, it goes; the next opening builds another.
    store.dismissOverlay();
    EXPECT_TRUE(test::runMainLoopUntil([&] { return !*alive[1]; }, kWait));
    EXPECT_EQ(chrome.root->panelBin(BrowserOverlay::Kind::history), nullptr);
    store.setOverlay(BrowserOverlay(BrowserOverlay::Kind::history));
    chrome.settle();
    EXPECT_EQ(built, 3);
}
