// The address field in a real window, driven by real keys: inline
// completion shown as the selected tail, accepted by Tab, Right or Return,
// taken back by the arrows, kept away after a deletion; the keys of an
// input method's composition; focus by request token.

#include "chrome/AddressField.hpp"

#include "ChromeViewSupport.hpp"

using namespace norvale;
using namespace norvale::chrometest;

namespace {

struct FieldWindow {
    Observable<std::string> text;
    Observable<Uuid> focusRequest{Uuid::random()};
    std::vector<std::string> events;
    std::optional<std::string> completionFor;  // the completion offered for every text
    AddressField* field = nullptr;
    Gtk::Window window;
    bool ownerMoves = true;

    explicit FieldWindow(std::string initial = "") {
        text.set(std::move(initial));
        AddressFieldOptions options;
        options.submit = [this] { events.push_back("submit " + text.get()); };
        options.cancel = [this] { events.push_back("cancel"); };
        options.moveSelection = [this](int offset) {
            events.push_back("move " + std::to_string(offset));
            return ownerMoves;
        };
        options.completeSelection = [this] {
            events.push_back("complete");
            return false;
        };
        options.submitBackwards = [this] {
            events.push_back("backwards");
            return true;
        };
        options.compositionChanged = [this](bool composing) {
            if (composing) events.push_back("composing");
        };
        options.placeholder = "Adres veya arama";
        options.style = AppTypography::searchInput;
        field = Gtk::make_managed<AddressField>(text, focusRequest, std::move(options));
        // The owner offers "example.com" while the typed text starts it.
        text.observe([this] { offerCompletion(); });
    }
    void offerCompletion() {
        const std::string typed = text.get();
        const std::string candidate = "example.com";
        const bool extends = !typed.empty() && candidate.compare(0, typed.size(), typed) == 0;
        field->setInlineCompletion(extends ? std::optional<std::string>(candidate) : std::nullopt);
    }
    // Waits for what a key's effects lead to; the field finishes an edit
    // on the main loop's next turn.
    bool reaches(const std::function<bool()>& done) { return test::runMainLoopUntil(done); }
    void show(bool movePointer = true) {
        window.set_default_size(600, 80);
        window.set_decorated(false);
        window.set_child(*field);
        window.present();
        EXPECT_TRUE(test::runMainLoopUntil([&] { return field->get_mapped() && field->entry().has_focus(); }, kWait));
        if (!movePointer) return;
        // Without a window manager focus follows the pointer.
        graphene_point_t in = GRAPHENE_POINT_INIT(20, 20), out;
        EXPECT_TRUE(gtk_widget_compute_point(field->gobj(), GTK_WIDGET(window.gobj()), &in, &out));
        test::runXdotool({"mousemove", "--sync", std::to_string(int(out.x)), std::to_string(int(out.y))});
        waitFrames(window, 2);
    }
    void keys(const std::vector<std::string>& names) {
        std::vector<std::string> args{"key", "--delay", "30"};
        args.insert(args.end(), names.begin(), names.end());
        ASSERT_TRUE(test::runXdotool(args));
        test::spinMainLoop(0.4);
    }
    // Types `typed` and waits until the field has it all.
    void type(const std::string& typed) {
        const std::string before = text.get();
        ASSERT_TRUE(test::runXdotool({"type", "--delay", "40", typed}));
        ASSERT_TRUE(reaches([&] { return text.get().size() >= before.size() + typed.size(); })) << text.get();
        test::spinMainLoop(0.1);
    }
    std::pair<int, int> selection() {
        int start = 0, end = 0;
        if (!field->entry().get_selection_bounds(start, end)) return {-1, -1};
        return {start, end};
    }
};

TEST(AddressFieldViewTest, TypingCompletesInlineAndEachAcceptingKeyTakesTheCompletion) {
    ensureChromeDisplay(true);
    for (const char* accept : {"Tab", "Right", "Return"}) {
        FieldWindow w;
        w.show();
        w.type("exa");
        EXPECT_EQ(w.text.get(), "exa") << accept;
        EXPECT_TRUE(w.reaches([&] { return w.field->shownText() == "example.com"; })) << w.field->shownText();
        EXPECT_EQ(w.selection(), (std::pair<int, int>{3, 11}));
        w.keys({accept});
        EXPECT_TRUE(w.reaches([&] { return w.text.get() == "example.com"; })) << accept;
        EXPECT_EQ(w.field->shownText(), "example.com");
        EXPECT_EQ(w.selection(), (std::pair<int, int>{-1, -1}));
        if (std::string(accept) == "Return") EXPECT_EQ(w.events.back(), "submit example.com");
        else EXPECT_TRUE(w.events.empty() || w.events.back() != "complete") << accept;
    }
}

TEST(AddressFieldViewTest, ADeletionOrAnArrowKeepsTheCompletionAwayUntilTheNextTypedChange) {
    ensureChromeDisplay(true);
    FieldWindow w;
    w.show();
    w.type("exa");
    ASSERT_TRUE(w.reaches([&] { return w.field->displayedCompletion().has_value(); }));
    w.keys({"BackSpace"});
    EXPECT_EQ(w.field->shownText(), "exa");
    EXPECT_EQ(w.text.get(), "exa");
    EXPECT_FALSE(w.field->displayedCompletion());
    w.keys({"Return"});
    EXPECT_EQ(w.events.back(), "submit exa");

    w.type("m");
    EXPECT_TRUE(w.reaches([&] { return w.field->shownText() == "example.com"; }));
    // Down takes the completion back first, then the owner moves its rows.
    w.keys({"Down"});
    EXPECT_EQ(w.field->shownText(), "exam");
    EXPECT_EQ(w.events.back(), "move 1");
    w.keys({"Up"});
    EXPECT_EQ(w.events.back(), "move -1");
    EXPECT_EQ(w.field->shownText(), "exam");
    // Tab with nothing on display asks the owner, Escape cancels, Shift-Return goes backwards.
    w.keys({"Tab"});
    EXPECT_EQ(w.events.back(), "complete");
    w.keys({"shift+Return"});
    EXPECT_EQ(w.events.back(), "backwards");
    EXPECT_EQ(w.text.get(), "exam");
    w.keys({"Escape"});
    EXPECT_EQ(w.events.back(), "cancel");

    // With the caret moved into the text no completion shows: "ex|m" + "a".
    w.keys({"ctrl+a", "BackSpace"});
    ASSERT_TRUE(w.reaches([&] { return w.text.get().empty(); }));
    w.type("exm");
    w.keys({"Left"});
    w.type("a");
    EXPECT_EQ(w.text.get(), "exam");
    test::spinMainLoop(0.2);
    EXPECT_FALSE(w.field->displayedCompletion());
    EXPECT_EQ(w.field->shownText(), "exam");
}

TEST(AddressFieldViewTest, WhileAnInputMethodComposesItKeepsItsKeysAndNothingCompletes) {
    ensureChromeDisplay(true);
    FieldWindow w;
    w.show();
    w.type("ex");
    ASSERT_TRUE(w.reaches([&] { return w.field->displayedCompletion().has_value(); }));
    w.field->preeditChanged("ş");
    EXPECT_TRUE(w.field->composing());
    EXPECT_EQ(w.events.back(), "composing");
    for (auto command : {AddressField::Command::ret, AddressField::Command::up, AddressField::Command::tab,
                         AddressField::Command::escape, AddressField::Command::right})
        EXPECT_FALSE(w.field->perform(command));
    EXPECT_EQ(std::count(w.events.begin(), w.events.end(), "submit ex"), 0);
    EXPECT_EQ(w.events.back(), "composing");
    w.field->preeditChanged("");
    EXPECT_FALSE(w.field->composing());
    EXPECT_TRUE(w.field->perform(AddressField::Command::ret));
    EXPECT_EQ(w.events.back(), "submit example.com");
}

TEST(AddressFieldViewTest, AFocusRequestWaitsForTheWindowThenSelectsTheWholeText) {
    ensureChromeDisplay();
    FieldWindow w("https://example.com/");
    EXPECT_TRUE(w.field->focusPending());
    w.show(false);
    EXPECT_FALSE(w.field->focusPending());
    EXPECT_EQ(w.selection(), (std::pair<int, int>{0, 20}));
    w.field->entry().select_region(3, 3);
    w.focusRequest.set(Uuid::random());
    EXPECT_EQ(w.selection(), (std::pair<int, int>{0, 20}));
    // A change of the text from elsewhere shows in the field.
    w.text.set("https://example.org/");
    EXPECT_EQ(w.field->shownText(), "https://example.org/");
}

}  // namespace
