// The visual kit on a display: the stylesheet's effect on real widgets, the
// accessibility properties they carry, the desktop's reduce-motion and
// reduce-transparency settings, and a gallery of every piece saved as PNG
// screenshots (light and dark, English and Turkish).

#include "foundation/Appearance.hpp"
#include "foundation/Language.hpp"
#include "foundation/visual/AccessibilityPreferences.hpp"
#include "foundation/visual/BrandMotif.hpp"
#include "foundation/visual/ColorTokens.hpp"
#include "foundation/visual/EmptyBrowserSurface.hpp"
#include "foundation/visual/EmptyStates.hpp"
#include "foundation/visual/Glass.hpp"
#include "foundation/visual/IridescentSweep.hpp"
#include "foundation/visual/PanelTransitionBin.hpp"
#include "foundation/visual/Stylesheet.hpp"
#include "foundation/visual/Typography.hpp"

#include "support/Display.hpp"
#include "support/Views.hpp"

#include <gtest/gtest.h>
#include <gtkmm.h>
#include <gtkmm/init.h>

#include <cmath>
#include <filesystem>
#include <memory>

using namespace norvale;

namespace {

using test::waitFrames;

// GtkSettings belongs to the whole process, so the value outlives the test that sets it. Tests
// that switch animations off therefore switch them on again at their end. The tests also use this
// as the reduce-motion switch: off here reads as reduceMotion() being true.
void setAnimations(bool on) { g_object_set(gtk_settings_get_default(), "gtk-enable-animations", on, nullptr); }

// A window showing `content`, laid out and on screen.
struct ShownWindow {
    // The content is only borrowed. Tests declare it before the ShownWindow, so that the window,
    // destroyed first, never holds a widget that is already gone.
    explicit ShownWindow(Gtk::Widget& content, int width = 320, int height = 200) {
        window.set_default_size(width, height);
        window.set_decorated(false);
        window.set_child(content);
        window.present();
        // Being mapped is not enough: a size and a rendering need an allocation, so the width must
        // be above zero too. A timeout is recorded as a failure but does not stop the test, since
        // ASSERT macros cannot return from a constructor.
        EXPECT_TRUE(test::runMainLoopUntil([&] { return content.get_mapped() && content.get_width() > 0; }));
        waitFrames(window, 2);
    }
    Gtk::Window window;
};

// A widget's pixels as drawn by the window's renderer.
struct Pixels {
    // When a texture was made these are its dimensions, otherwise the widget's. In both cases bgra
    // holds exactly width * height * 4 bytes, without padding between the rows.
    int width = 0, height = 0;
    std::vector<std::uint8_t> bgra;  // premultiplied
    Glib::RefPtr<Gdk::Texture> texture;

    // Straight red, green, blue, alpha in 0...255.
    std::array<double, 4> at(int x, int y) const {
        // An index outside the picture is reported and answered with a transparent pixel, so a
        // wrong coordinate fails the test instead of reading beyond the buffer.
        if (x < 0 || y < 0 || x >= width || y >= height) {
            ADD_FAILURE() << "no pixel at " << x << "," << y << " of " << width << "x" << height;
            return {0, 0, 0, 0};
        }
        // Four bytes per pixel, row after row: in a picture 10 wide, the pixel at x 3, y 2 starts
        // at byte (2 * 10 + 3) * 4 = 92. The cast comes first so that the multiplication is done
        // in size_t and not in int.
        const std::uint8_t* p = &bgra[(static_cast<std::size_t>(y) * width + x) * 4];
        const double a = p[3];
        // A fully transparent pixel has no colour to recover, and the division below would be by
        // zero.
        if (a == 0) return {0, 0, 0, 0};
        // Undoes the premultiplication and turns the stored blue, green, red order round. The
        // bytes 0, 0, 128, 128 give red 128 * 255 / 128 = 255 with alpha 128, a half transparent
        // pure red.
        return {p[2] * 255 / a, p[1] * 255 / a, p[0] * 255 / a, a};
    }
};

// Records the widget's drawing as render nodes and has the window's own renderer turn them into a
// texture, whose bytes are then copied out. The widget must be in a window that is already shown,
// because the renderer comes from its native ancestor.
Pixels render(Gtk::Widget& widget) {
    Pixels out;
    out.width = widget.get_width();
    out.height = widget.get_height();
    GdkPaintable* paintable = gtk_widget_paintable_new(widget.gobj());
    GtkSnapshot* snapshot = gtk_snapshot_new();
    gdk_paintable_snapshot(paintable, snapshot, out.width, out.height);
    // This consumes the snapshot, so it needs no unref of its own. The node is null when the
    // widget drew nothing, which is a valid result here and not an error.
    GskRenderNode* node = gtk_snapshot_free_to_node(snapshot);
    GskRenderer* renderer = gtk_native_get_renderer(gtk_widget_get_native(widget.gobj()));
    const graphene_rect_t viewport =
        GRAPHENE_RECT_INIT(0, 0, static_cast<float>(out.width), static_cast<float>(out.height));
    // Without a node, a renderer or an area there is nothing to render, and the texture stays
    // null.
    GdkTexture* texture = node && renderer && out.width > 0 && out.height > 0
                              ? gsk_renderer_render_texture(renderer, node, &viewport)
                              : nullptr;
    if (node) gsk_render_node_unref(node);
    g_object_unref(paintable);
    // The texture's own size decides the buffer: the widget's may have
    // changed meanwhile, and writing past the buffer would crash the test.
    if (texture) {
        out.width = gdk_texture_get_width(texture);
        out.height = gdk_texture_get_height(texture);
    }
    // Zeros mean transparent, so a widget that drew nothing still yields a readable picture: a
    // button without a fill gives alpha 0 in its middle.
    out.bgra.assign(static_cast<std::size_t>(out.width) * out.height * 4, 0);
    if (texture) {
        // The stride is four bytes times the width, which is the layout that at() counts with.
        gdk_texture_download(texture, out.bgra.data(), static_cast<gsize>(out.width) * 4);
        // The wrapper takes over the reference returned by the renderer, so the texture is not
        // unreferenced here. It stays alive with the Pixels, and the gallery saves it to a file.
        out.texture = Glib::wrap(texture);
    }
    return out;
}

// A CSS rule of the test's own, on the display for the life of the holder.
struct TestStyle {
    // User priority ranks above theme and application styles, so the test's rule wins over theirs.
    // It applies to the whole display, not to one widget.
    explicit TestStyle(const std::string& css) : provider(Gtk::CssProvider::create()) {
        provider->load_from_data(css);
        Gtk::StyleContext::add_provider_for_display(Gdk::Display::get_default(), provider,
                                                    GTK_STYLE_PROVIDER_PRIORITY_USER);
    }
    // Removing the provider keeps the rule from leaking into later tests, which share the display.
    ~TestStyle() { Gtk::StyleContext::remove_provider_for_display(Gdk::Display::get_default(), provider); }
    Glib::RefPtr<Gtk::CssProvider> provider;
};

// The horizontal scale GTK applies to a widget (its CSS transform).
double drawnScale(Gtk::Widget& widget) {
    // Reads the first diagonal element of the matrix that maps the widget into its parent. The
    // position within the parent is a translation and does not touch that element. The widget
    // needs a parent. When no transform can be computed the result is NaN, which fails the
    // comparisons made with it.
    graphene_matrix_t matrix;
    if (!gtk_widget_compute_transform(widget.gobj(), gtk_widget_get_parent(widget.gobj()), &matrix)) return NAN;
    return graphene_matrix_get_value(&matrix, 0, 0);
}

// The font a label's text is set in, in logical pixels.
struct SetFont {
    double pixels;
    int weight;
    std::string family;
};
SetFont setFont(Gtk::Widget& widget) {
    PangoContext* context = gtk_widget_get_pango_context(widget.gobj());
    const PangoFontDescription* font = pango_context_get_font_description(context);
    // Pango counts in units of 1/1024, so the size is divided by PANGO_SCALE to get points, or
    // pixels if the size is absolute.
    double size = pango_font_description_get_size(font) / static_cast<double>(PANGO_SCALE);
    // GTK gives CSS pixel sizes to Pango in points at 96 dpi.
    if (!pango_font_description_get_size_is_absolute(font)) size = size * 96 / 72;
    // A description may have no family set. That becomes an empty string, because building a
    // std::string from a null pointer is undefined.
    return {size, static_cast<int>(pango_font_description_get_weight(font)),
            pango_font_description_get_family(font) ? pango_font_description_get_family(font) : ""};
}

// Compares the label a screen reader would be given, not the text on screen. A widget that never
// set the property is answered with false before any comparison.
bool hasLabel(Gtk::Widget& widget, const char* label) {
    GtkAccessible* accessible = GTK_ACCESSIBLE(widget.gobj());
    if (!gtk_test_accessible_has_property(accessible, GTK_ACCESSIBLE_PROPERTY_LABEL)) return false;
    // The check returns null on a match and otherwise a newly allocated description of the
    // difference, which the caller frees. The expected value is a variadic argument, so its C type
    // has to fit the property: a string for a label, a double for a progress value.
    char* mismatch = gtk_test_accessible_check_property(accessible, GTK_ACCESSIBLE_PROPERTY_LABEL, label);
    const bool same = mismatch == nullptr;
    g_free(mismatch);
    return same;
}

// True only if the hidden state is set and its value is true. This concerns assistive technology
// alone: the widget can be perfectly visible on screen.
bool isHidden(Gtk::Widget& widget) {
    GtkAccessible* accessible = GTK_ACCESSIBLE(widget.gobj());
    if (!gtk_test_accessible_has_state(accessible, GTK_ACCESSIBLE_STATE_HIDDEN)) return false;
    char* mismatch = gtk_test_accessible_check_state(accessible, GTK_ACCESSIBLE_STATE_HIDDEN, TRUE);
    const bool hidden = mismatch == nullptr;
    g_free(mismatch);
    return hidden;
}

// --- Stylesheet and type ----------------------------------------------------

TEST(VisualKitViewTest, TheStylesheetLoadsWithoutProblems) {
    // Each test in this suite makes this call first, before it creates a widget or changes the
    // appearance or a setting.
    test::ensureVisualKitDisplay();
    applyAppearance(AppAppearance::dark);
    applyAppearance(AppAppearance::light);
    (void)cornerRadiusClass(12.5);
    // The streamed message is evaluated only when the expectation fails, so front() is never
    // called on an empty list.
    EXPECT_TRUE(visualKitStylesheetProblems().empty()) << visualKitStylesheetProblems().front();
}

TEST(VisualKitViewTest, TypeStylesSetTheDesktopFontInPixelsAndWeights) {
    test::ensureVisualKitDisplay();
    Gtk::Box box(Gtk::Orientation::VERTICAL);
    // Filled in the order of allStyles, so that an index into one is an index into the other in
    // the comparison below.
    std::vector<Gtk::Label*> labels;
    for (const auto& named : AppTypography::allStyles) {
        auto* label = Gtk::make_managed<Gtk::Label>(std::string(named.name));
        AppTypography::apply(*label, named.style);
        box.append(*label);
        labels.push_back(label);
    }
    // The window is tall enough for the whole list of samples, and the fonts are read only after
    // the labels are on screen with their styles resolved.
    ShownWindow shown(box, 400, 500);
    // The family is not fixed by the test but taken from the body style, since it depends on the
    // desktop. What is checked is that the other styles use the same one.
    const std::string desktopFamily = AppTypography::fontDescription(AppTypography::body).get_family();
    EXPECT_FALSE(desktopFamily.empty());
    for (std::size_t i = 0; i < labels.size(); ++i) {
        const auto& named = AppTypography::allStyles[i];
        const SetFont font = setFont(*labels[i]);
        EXPECT_NEAR(font.pixels, named.style.size, 0.01) << named.name;
        EXPECT_EQ(font.weight, static_cast<int>(named.style.weight)) << named.name;
        EXPECT_EQ(font.family, desktopFamily) << named.name;
    }
    // Applying another style replaces the first.
    AppTypography::apply(*labels[0], AppTypography::caption);
    waitFrames(shown.window, 1);
    EXPECT_NEAR(setFont(*labels[0]).pixels, 11, 0.01);
    // The first style's class has to be gone as well: with both classes on the label, the size
    // would depend on which rule wins.
    EXPECT_FALSE(labels[0]->has_css_class("type-largeTitle"));

    const Pango::FontDescription headline = AppTypography::fontDescription(AppTypography::headline);
    // An absolute size is in device units, not points. It is still scaled by Pango, so 13 pixels
    // are stored as 13 * 1024 = 13312.
    EXPECT_TRUE(headline.get_size_is_absolute());
    EXPECT_EQ(headline.get_size(), 13 * PANGO_SCALE);
    EXPECT_EQ(headline.get_weight(), Pango::Weight::BOLD);
    EXPECT_EQ(AppTypography::monospacedFont().get_size(), 11 * PANGO_SCALE);
    EXPECT_EQ(AppTypography::iconPixelSize(AppTypography::failureSymbolFont), 24);
    EXPECT_FALSE(AppTypography::smallSymbolFont.weight.has_value());
}

// Every label of the dialog, with whether it sits in a button.
void collectTexts(GtkWidget* widget, bool inButton, std::vector<std::pair<GtkWidget*, bool>>& out) {
    // Walks GTK's own widget tree, depth first, because the labels that a dialog and its buttons
    // build internally are not reachable through the dialog's interface. The starting widget
    // itself is not listed.
    for (GtkWidget* c = gtk_widget_get_first_child(widget); c; c = gtk_widget_get_next_sibling(c)) {
        if (GTK_IS_LABEL(c) || GTK_IS_TEXT(c)) out.push_back({c, inButton});
        // Once inside a button the flag stays true for everything below it, however deeply the
        // label is nested.
        collectTexts(c, inButton || GTK_IS_BUTTON(c), out);
    }
}

TEST(VisualKitViewTest, AlertsSetTheMessageInHeadlineAndEverythingElseInBody) {
    test::ensureVisualKitDisplay();
    struct Case {
        const char* message;
        const char* informative;
        bool accessoryEntry;
    };
    // The second case has the same text twice, which would confuse a search that finds the message
    // by its text. The third adds an entry to the message area, as a sign-in dialog does.
    const Case cases[] = {
        {"Leave this page?", "Changes you made may not be saved.", false},
        {"Same text", "Same text", false},
        {"Sign in to 127.0.0.1", "The site asks for a user name.", true},
    };
    for (const auto& c : cases) {
        Gtk::MessageDialog alert(c.message, false, Gtk::MessageType::QUESTION, Gtk::ButtonsType::NONE);
        alert.set_secondary_text(c.informative);
        alert.add_button("Cancel", Gtk::ResponseType::CANCEL);
        alert.add_button(c.message, Gtk::ResponseType::OK);  // a button that repeats the message stays in body
        Gtk::Entry* entry = nullptr;
        if (c.accessoryEntry) {
            entry = Gtk::make_managed<Gtk::Entry>();
            entry->set_text("user");
            alert.get_message_area()->append(*entry);
        }
        // Styling comes after the buttons and the entry have been added, so the dialog is complete
        // when it is styled.
        AppTypography::styleAlert(alert);
        alert.present();
        ASSERT_TRUE(test::runMainLoopUntil([&] { return alert.get_mapped(); }));
        waitFrames(alert, 2);
        EXPECT_TRUE(alert.has_css_class("browser-alert"));

        std::vector<std::pair<GtkWidget*, bool>> texts;
        collectTexts(GTK_WIDGET(alert.gobj()), false, texts);
        int messages = 0, informatives = 0, buttons = 0;
        for (auto [widget, inButton] : texts) {
            // An entry's inner text widget is collected too but skipped here, and the entry is
            // checked on its own below. Labels that are in the tree but not visible do not count.
            if (!GTK_IS_LABEL(widget) || !gtk_widget_get_visible(widget)) continue;
            const std::string text = gtk_label_get_text(GTK_LABEL(widget));
            const SetFont font = setFont(*Glib::wrap(widget));
            EXPECT_NEAR(font.pixels, 13, 0.01) << text;
            // The message is recognised by its text outside a button. With "Same text" twice, both
            // labels match, so both are expected in weight 700.
            const bool headline = !inButton && text == c.message;
            EXPECT_EQ(font.weight, headline ? 700 : 400) << text << (inButton ? " (button)" : "");
            messages += headline;
            // A text equal to the message has already been counted there. The two counts are
            // therefore 1 and 1 for different texts, and 2 and 0 for equal ones.
            informatives += !inButton && text == c.informative && text != c.message;
            buttons += inButton;
        }
        EXPECT_EQ(messages, std::string(c.message) == c.informative ? 2 : 1) << c.message;
        EXPECT_EQ(informatives, std::string(c.message) == c.informative ? 0 : 1) << c.message;
        EXPECT_EQ(buttons, 2);
        if (entry) {
            const SetFont font = setFont(*entry);
            EXPECT_NEAR(font.pixels, 13, 0.01);
            EXPECT_EQ(font.weight, 400);
        }
        alert.hide();
    }
}

// --- Colours ------------------------------------------------------------------

TEST(VisualKitViewTest, EveryFillTurnsFromBlackToWhiteWithTheAppearance) {
    test::ensureVisualKitDisplay();
    // Named colours are looked up through a widget's style, so a label on screen stands in for any
    // widget.
    Gtk::Label probe("probe");
    ShownWindow shown(probe);
    struct Expected {
        DynamicColor color;
        double dark, light;
    };
    const Expected table[] = {
        {subtleFillColor, 0.077, 0.05},     {controlFillColor, 0.06, 0.042},  {selectedFillColor, 0.128, 0.094},
        {glassEdgeColor, 0.085, 0.07},      {pressedFillColor, 0.102, 0.077}, {chipPressedFillColor, 0.162, 0.12},
        {chipHoverFillColor, 0.119, 0.085},
    };
    // Light comes last, which is also the appearance that remains set when the test is over.
    for (AppAppearance appearance : {AppAppearance::dark, AppAppearance::light}) {
        applyAppearance(appearance);
        waitFrames(shown.window, 1);
        for (const auto& e : table) {
            auto seen = namedColor(probe, std::string(e.color.cssName).c_str());
            ASSERT_TRUE(seen) << e.color.cssName;
            // The fills are pure white in the dark appearance and pure black in the light one.
            // Only the alpha tells them apart, so subtleFillColor is white at 0.077 or black at
            // 0.05.
            const double channel = appearance == AppAppearance::dark ? 1 : 0;
            EXPECT_NEAR(seen->get_red(), channel, 1e-6) << e.color.cssName;
            EXPECT_NEAR(seen->get_green(), channel, 1e-6) << e.color.cssName;
            EXPECT_NEAR(seen->get_blue(), channel, 1e-6) << e.color.cssName;
            EXPECT_NEAR(seen->get_alpha(), appearance == AppAppearance::dark ? e.dark : e.light, 1e-6)
                << e.color.cssName;
        }
    }
}

// --- Buttons -----------------------------------------------------------------

TEST(VisualKitViewTest, APressedButtonShrinksAtOnceAndGrowsBackOverTime) {
    test::ensureVisualKitDisplay();
    // The slow growing back exists only with animations on, so the test does not rely on what an
    // earlier one left set.
    setAnimations(true);
    Gtk::Box root;
    // The style is set on the container and reaches the plain button from there, while the chip is
    // given its own style directly.
    useBrowserButtonStyle(root);
    auto* button = Gtk::make_managed<Gtk::Button>("Reload");
    auto* chip = Gtk::make_managed<Gtk::Button>("Retry");
    applyBrowserChipButtonStyle(*chip);
    root.append(*button);
    root.append(*chip);
    ShownWindow shown(root);
    for (Gtk::Button* b : {button, chip}) {
        EXPECT_DOUBLE_EQ(drawnScale(*b), 1);
        // Sets the pressed state without a pointer. The false adds the flag to those already set
        // instead of replacing them.
        b->set_state_flags(Gtk::StateFlags::ACTIVE, false);
        waitFrames(shown.window, 1);
        EXPECT_NEAR(drawnScale(*b), pressedScale, 1e-6) << "shrinks in the first frame";
        b->unset_state_flags(Gtk::StateFlags::ACTIVE);
        waitFrames(shown.window, 1);
        // One frame after the release the scale must still be visibly below 1. A button that
        // jumped back would already be at 1 here.
        EXPECT_LT(drawnScale(*b), 0.999) << "still growing back right after the release";
        // Waits for the end value rather than for a number of frames, because the frame rate
        // depends on the machine.
        EXPECT_TRUE(test::runMainLoopUntil([&] { return std::abs(drawnScale(*b) - 1) < 1e-6; }));
    }
}

TEST(VisualKitViewTest, WithReducedMotionAPressedButtonKeepsItsSize) {
    test::ensureVisualKitDisplay();
    setAnimations(false);
    // Checked straight after the setting changed, without a frame in between: the preference has
    // to follow at once.
    EXPECT_TRUE(AccessibilityPreferences::shared().reduceMotion());
    Gtk::Box root;
    useBrowserButtonStyle(root);
    auto* button = Gtk::make_managed<Gtk::Button>("Reload");
    root.append(*button);
    ShownWindow shown(root);
    button->set_state_flags(Gtk::StateFlags::ACTIVE, false);
    waitFrames(shown.window, 2);
    EXPECT_DOUBLE_EQ(drawnScale(*button), 1);
    // The button is still held down. With motion allowed again it must take the pressed scale
    // without a new press, which shows that the rule depends on the current setting and not on the
    // one at the time of the press.
    setAnimations(true);
    waitFrames(shown.window, 2);
    EXPECT_FALSE(AccessibilityPreferences::shared().reduceMotion());
    EXPECT_NEAR(drawnScale(*button), pressedScale, 1e-6);
}

// The opacity of the black fill a button draws in its middle, 0...1.
double fillStrength(Gtk::Widget& widget) {
    const Pixels pixels = render(widget);
    const auto p = pixels.at(pixels.width / 2, pixels.height / 2);
    EXPECT_LT(p[0] + p[1] + p[2], 3) << "black in the light appearance";
    return p[3] / 255.0;
}

TEST(VisualKitViewTest, FillsOfButtonsAndChipsByState) {
    test::ensureVisualKitDisplay();
    applyAppearance(AppAppearance::light);
    Gtk::Box root;
    useBrowserButtonStyle(root);
    auto makeButton = [&root](bool chip) {
        // Without a child the button would have little size of its own, so one is requested.
        auto* b = Gtk::make_managed<Gtk::Button>();
        b->set_size_request(60, 30);
        if (chip) applyBrowserChipButtonStyle(*b);
        root.append(*b);
        return b;
    };
    Gtk::Button* plain = makeButton(false);
    Gtk::Button* hovered = makeButton(false);
    Gtk::Button* disabledHovered = makeButton(false);
    Gtk::Button* chip = makeButton(true);
    Gtk::Button* disabledChip = makeButton(true);
    ShownWindow shown(root, 400, 60);
    hovered->set_state_flags(Gtk::StateFlags::PRELIGHT, false);
    disabledHovered->set_sensitive(false);
    // The hover flag is forced on although the button is disabled, to show that being disabled
    // wins over being hovered.
    disabledHovered->set_state_flags(Gtk::StateFlags::PRELIGHT, false);
    disabledChip->set_sensitive(false);
    // Without transitions the new fills show in the next frame.
    setAnimations(false);
    waitFrames(shown.window, 3);
    const double pixel = 1 / 255.0;
    EXPECT_NEAR(fillStrength(*plain), 0, pixel);
    // Alpha is stored in 255 steps, so a fill is met only to the nearest step: 0.042 * 255 = 10.71
    // is drawn as about 11. The tolerance of one and a half steps allows for that rounding.
    EXPECT_NEAR(fillStrength(*hovered), controlFillColor.lightAlpha, 1.5 * pixel);
    EXPECT_NEAR(fillStrength(*disabledHovered), 0, pixel) << "a disabled button shows no fill";
    EXPECT_NEAR(fillStrength(*chip), subtleFillColor.lightAlpha, 1.5 * pixel);
    // Half the fill, drawn at half opacity.
    EXPECT_NEAR(fillStrength(*disabledChip), subtleFillColor.lightAlpha / 4, 1.5 * pixel);
    setAnimations(true);
}

// --- Glass and transparency ----------------------------------------------------

GSettings* highContrastSettings() {
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    GSettingsSchema* schema =
        source ? g_settings_schema_source_lookup(source, "org.gnome.desktop.a11y.interface", TRUE) : nullptr;
    if (!schema) return nullptr;
    // The lookup only had to prove that the schema exists. g_settings_new finds it again by its
    // name.
    g_settings_schema_unref(schema);
    return g_settings_new("org.gnome.desktop.a11y.interface");
}

TEST(VisualKitViewTest, ReducedTransparencyTurnsGlassIntoAnOpaqueCard) {
    test::ensureVisualKitDisplay();
    GSettings* highContrast = highContrastSettings();
    if (!highContrast) GTEST_SKIP() << "the desktop's accessibility schema is not installed";
    applyAppearance(AppAppearance::light);
    // A strong colour behind the glass makes transparency measurable: whatever shines through
    // shifts the pixel towards red.
    TestStyle red(".test-red { background-color: rgb(255, 0, 0); }");
    Gtk::Box stage;
    stage.add_css_class("test-red");
    Gtk::Box surface;
    surface.set_size_request(200, 100);
    surface.set_margin(20);
    applyBrowserGlass(surface, 16, GlassMorph::none);
    stage.append(surface);
    // This one is never put in the window. It has to follow the setting without being on screen.
    NativeGlass native(NativeGlass::Material::titleBar, 0.18);
    ShownWindow shown(stage);

    auto centre = [&] {
        const Pixels pixels = render(stage);
        // The margin of 20 and the requested 200 by 100 put the sampled point at 120, 70, well
        // inside the surface. The stage is rendered and not the surface, so that the red behind
        // the glass is part of the picture.
        return pixels.at(20 + 100, 20 + 50);
    };
    // Starts from a known value, since the desktop may already have high contrast switched on.
    g_settings_set_boolean(highContrast, "high-contrast", FALSE);
    waitFrames(shown.window, 2);
    ASSERT_FALSE(AccessibilityPreferences::shared().reduceTransparency());
    const auto glass = centre();
    // On a neutral grey, red and green would be almost equal, so a difference of more than 20 can
    // only come from the stage.
    EXPECT_GT(glass[0] - glass[1], 20) << "the red stage shows through the glass";

    g_settings_set_boolean(highContrast, "high-contrast", TRUE);
    waitFrames(shown.window, 2);
    EXPECT_TRUE(AccessibilityPreferences::shared().reduceTransparency());
    const auto card = centre();
    EXPECT_NEAR(card[0], card[1], 2) << "an opaque window-coloured card";
    EXPECT_NEAR(card[3], 255, 0.5);
    EXPECT_EQ(native.shownMaterial(), NativeGlass::Material::windowBackground);
    EXPECT_EQ(native.shownAlpha(), 1);

    g_settings_set_boolean(highContrast, "high-contrast", FALSE);
    // Read with no frame in between, so the native glass must return to its material as soon as
    // the setting changes.
    EXPECT_EQ(native.shownMaterial(), NativeGlass::Material::titleBar);
    // The tolerance leaves room for an opacity kept in 255 steps, where 0.18 becomes 46 / 255,
    // about 0.1804.
    EXPECT_NEAR(native.get_opacity(), 0.18, 0.005);
    g_object_unref(highContrast);
}

TEST(VisualKitViewTest, ListHeightAndMorphNamespaceComeFromTheNearestRoot) {
    test::ensureVisualKitDisplay();
    Gtk::Box root;
    // The chain is root, inner, surface. Values are set on the outer two and read from the
    // surface, all without a window.
    auto* inner = Gtk::make_managed<Gtk::Box>();
    auto* surface = Gtk::make_managed<Gtk::Box>();
    root.append(*inner);
    inner->append(*surface);
    applyBrowserGlass(*surface, 12, GlassMorph::chrome);
    Gtk::Box plain;
    applyBrowserGlass(plain, 12, GlassMorph::none);

    // With nothing set on any ancestor, the list height falls back to 320 and the namespace is
    // empty.
    EXPECT_EQ(browserListHeight(*surface), 320);
    EXPECT_FALSE(chromeMorphNamespace(*surface));
    EXPECT_EQ(glassMorphTransition(*surface, MotionSetting::full), GlassTransition::none)
        << "a morphing surface without a namespace does not morph";

    setBrowserListHeight(root, 480);
    setChromeMorphNamespace(root, MorphNamespace{7});
    // Two heights now compete. The surface gets 200 from inner, its nearest ancestor with a value,
    // while root keeps its own 480. The namespace is set on root only, so the search passes
    // through inner to find it.
    setBrowserListHeight(*inner, 200);
    EXPECT_EQ(browserListHeight(*surface), 200);
    EXPECT_EQ(browserListHeight(root), 480);
    EXPECT_EQ(chromeMorphNamespace(*surface), MorphNamespace{7});
    EXPECT_EQ(glassMorphTransition(*surface, MotionSetting::full), GlassTransition::matchedGeometry);
    // Reduced motion turns the morph into an identity transition. That differs from none, which is
    // what a surface gets that does not morph at all.
    EXPECT_EQ(glassMorphTransition(*surface, MotionSetting::reduced), GlassTransition::identity);
    EXPECT_EQ(glassMorphTransition(plain, MotionSetting::full), GlassTransition::none);
    // Clearing the value on root takes the morph away again, so the namespace is looked up when
    // asked for and not remembered by the surface.
    setChromeMorphNamespace(root, std::nullopt);
    EXPECT_EQ(glassMorphTransition(*surface, MotionSetting::full), GlassTransition::none);
}

// --- Motion on the frame clock -------------------------------------------------

TEST(VisualKitViewTest, FrameAnimationsStepAlongTheCurveAndEndOnOne) {
    test::ensureVisualKitDisplay();
    setAnimations(true);
    Gtk::Label label("moving");
    // The animation advances with this label's frame clock, so the label has to be on screen for
    // steps to arrive.
    ShownWindow shown(label);
    FrameAnimation animation(label);
    std::vector<double> steps;
    bool finished = false;
    animation.start(
        hoverAnimation, [&](double v) { steps.push_back(v); }, [&] { finished = true; });
    EXPECT_TRUE(animation.running());
    ASSERT_TRUE(test::runMainLoopUntil([&] { return finished; }));
    EXPECT_FALSE(animation.running());
    ASSERT_GE(steps.size(), 2u);
    // Both ends must be hit exactly, hence no tolerance: a last step of 0.999 would leave a widget
    // slightly off its final place.
    EXPECT_EQ(steps.front(), 0);
    EXPECT_EQ(steps.back(), 1);
    // Equal neighbours are allowed, as two frames may yield the same value.
    EXPECT_TRUE(std::is_sorted(steps.begin(), steps.end())) << "an ease-out never goes back";

    // Replacing a running animation drops the first one's ending.
    bool firstFinished = false, secondFinished = false;
    animation.start(
        chromeMorphAnimation, [](double) {}, [&] { firstFinished = true; });
    animation.start(
        hoverAnimation, [](double) {}, [&] { secondFinished = true; });
    ASSERT_TRUE(test::runMainLoopUntil([&] { return secondFinished; }));
    // The second animation has ended, but a late ending of the first could still arrive. Running
    // the loop for another 0.7 seconds gives it the time to show up.
    test::spinMainLoop(0.7);
    EXPECT_FALSE(firstFinished);

    // Off screen there are no frames: the animation ends at once on 1.
    Gtk::Label hidden("off screen");
    FrameAnimation offScreen(hidden);
    std::vector<double> offSteps;
    bool offFinished = false;
    offScreen.start(
        quickSpringAnimation, [&](double v) { offSteps.push_back(v); }, [&] { offFinished = true; });
    // The main loop has not run since start(), so the callbacks must have been called within
    // start() itself. The only step is 1: there is no 0 before it.
    EXPECT_TRUE(offFinished);
    EXPECT_EQ(offSteps, std::vector<double>{1});
}

TEST(VisualKitViewTest, ASurfaceSweepsWhenShownAndNeverUnderReducedMotion) {
    test::ensureVisualKitDisplay();
    setAnimations(true);
    Gtk::Box holder;
    auto* content = Gtk::make_managed<Gtk::Label>("History");
    content->set_size_request(240, 120);
    IridescentSweep* panel = glassPanel(*content, 14, GlassMorph::none);
    holder.append(*panel);
    ShownWindow shown(holder);
    // The sweep is started by the panel's becoming visible, not by a call of the test.
    EXPECT_EQ(panel->model().sweepCount(), 1) << "coming on screen starts a sweep";
    ASSERT_TRUE(test::runMainLoopUntil([&] { return panel->progress() >= 1; })) << "the band glides across";
    EXPECT_TRUE(panel->model().travelled());
    EXPECT_FALSE(panel->sheenVisible()) << "after the glide the band lies beyond the far edge";

    // Shown again: sweeps again although two seconds have not passed. The
    // glide is caught half way (a loaded machine may skip past it between
    // two frames, so a few sweeps are tried), and turning reduce motion on
    // then hides the band at once.
    bool caught = false;
    for (int attempt = 0; attempt < 5 && !caught; ++attempt) {
        const int before = panel->model().sweepCount();
        panel->set_visible(false);
        panel->set_visible(true);
        // The count is compared with the one taken before hiding, so the wait cannot be satisfied
        // by an earlier sweep.
        ASSERT_TRUE(test::runMainLoopUntil([&] { return panel->model().sweepCount() == before + 1; }));
        // The second condition ends the wait when the glide was over before a frame could show it.
        // The loop then makes another attempt instead of running into the timeout.
        ASSERT_TRUE(test::runMainLoopUntil([&] { return panel->sheenVisible() || panel->progress() >= 1; }));
        caught = panel->sheenVisible();
    }
    ASSERT_TRUE(caught) << "no frame fell inside the glide";
    setAnimations(false);
    // No frame is awaited here, so the band has to vanish with the setting and not at the end of
    // its glide.
    EXPECT_FALSE(panel->sheenVisible());
    const int sweeps = panel->model().sweepCount();
    panel->set_visible(false);
    panel->set_visible(true);
    // Three frames give a sweep that was wrongly started the chance to be counted.
    waitFrames(shown.window, 3);
    EXPECT_EQ(panel->model().sweepCount(), sweeps) << "no sweep starts under reduced motion";
    setAnimations(true);
}

// The bin's scale and opacity at every frame until `done`.
std::vector<std::pair<double, double>> framesUntil(PanelTransitionBin& bin, Gtk::Window& window,
                                                   const std::function<bool()>& done) {
    struct Recording {
        PanelTransitionBin* bin;
        std::vector<std::pair<double, double>> frames;
    } recording{&bin, {}};
    // The callback sits on the window and not on the bin: a bin that has disappeared is invisible
    // and would get no more frames.
    const guint tick = gtk_widget_add_tick_callback(
        GTK_WIDGET(window.gobj()),
        [](GtkWidget*, GdkFrameClock*, gpointer data) -> gboolean {
            auto* r = static_cast<Recording*>(data);
            // Records one pair per frame, so values that are passed through only briefly are seen
            // as well as the final ones.
            r->frames.push_back({r->bin->scale(), r->bin->opacity()});
            return G_SOURCE_CONTINUE;
        },
        &recording, nullptr);
    EXPECT_TRUE(test::runMainLoopUntil(done));
    // The callback holds a pointer to a local variable, so it has to be removed before the
    // function returns.
    gtk_widget_remove_tick_callback(GTK_WIDGET(window.gobj()), tick);
    return recording.frames;
}

TEST(VisualKitViewTest, PanelsScaleAndFadeInAndOutAndOnlyFadeUnderReducedMotion) {
    test::ensureVisualKitDisplay();
    for (bool reduced : {false, true}) {
        setAnimations(!reduced);
        Gtk::Label panel("Downloads");
        PanelTransitionBin bin(panel);
        ShownWindow shown(bin);
        bin.appear(PanelEmphasis::regular);
        // Read before any frame has run: the start values must be in place at once, or the panel
        // would flash at full strength first.
        EXPECT_EQ(bin.opacity(), 0);
        EXPECT_EQ(bin.scale(), reduced ? 1 : 0.97);
        auto in = framesUntil(bin, shown.window, [&] { return bin.opacity() == 1 && bin.scale() == 1; });
        bool gone = false;
        bin.disappear(PanelEmphasis::regular, [&] { gone = true; });
        auto out = framesUntil(bin, shown.window, [&] { return gone; });
        EXPECT_FALSE(bin.get_visible());
        // Leaving shrinks less than arriving: in starts from 0.97, out ends at 0.985. The fade
        // under reduced motion leaves the scale at 1.
        EXPECT_EQ(bin.scale(), reduced ? 1 : 0.985);
        EXPECT_EQ(bin.opacity(), 0);
        EXPECT_NEAR(bin.transition().removal.animation.duration(), reduced ? 0.12 : 0.14, 1e-12);
        for (const auto& frames : {in, out})
            for (auto [scale, opacity] : frames) {
                EXPECT_GE(opacity, 0);
                EXPECT_LE(opacity, 1);
                // The upper limit of 1.01 leaves room for a slight overshoot on the way in. Under
                // reduced motion both limits are 1, so not a single frame may differ from full
                // size.
                EXPECT_GE(scale, reduced ? 1 : 0.97);
                EXPECT_LE(scale, reduced ? 1 : 1.01) << "a plain fade under reduced motion";
            }
    }
    setAnimations(true);
}

// --- Motifs, empty states, hints -------------------------------------------------

TEST(VisualKitViewTest, MotifsAreTintedInTheTextColourAndFallBackToTheirSymbol) {
    test::ensureVisualKitDisplay();
    TestStyle ink(".test-ink { color: rgb(0, 128, 255); }");
    Gtk::Box box;
    BrandMotifView motif(BrandMotif::history, "document-open-recent-symbolic", 26, AppTypography::motifSymbolFont);
    motif.add_css_class("test-ink");
    // An empty set of images forces the symbol, whichever images are installed.
    const BrandMotifImages noImages;
    BrandMotifView fallback(BrandMotif::history, "document-open-recent-symbolic", 26, AppTypography::motifSymbolFont,
                            noImages);
    box.append(motif);
    box.append(fallback);
    ShownWindow shown(box);

    ASSERT_TRUE(motif.showsImage());
    EXPECT_EQ(motif.get_width(), 26);
    const Pixels pixels = render(motif);
    int inked = 0;
    for (int y = 0; y < pixels.height; ++y)
        for (int x = 0; x < pixels.width; ++x) {
            const auto p = pixels.at(x, y);
            // Edge pixels are skipped because dividing by a small alpha magnifies rounding: at
            // alpha 10 one step in a byte shifts the colour by 25.5, at alpha 200 by less than
            // 1.3, which is within the tolerance of 3.
            if (p[3] < 200) continue;
            ++inked;
            EXPECT_NEAR(p[0], 0, 3);
            EXPECT_NEAR(p[1], 128, 3);
            EXPECT_NEAR(p[2], 255, 3);
        }
    // Without this count an empty picture would pass, as the colour checks above would never run.
    EXPECT_GT(inked, 20) << "the motif draws in the text colour";

    EXPECT_FALSE(fallback.showsImage());
    ASSERT_TRUE(fallback.fallbackImage());
    EXPECT_EQ(fallback.fallbackImage()->get_icon_name(), "document-open-recent-symbolic");
    // The symbol has its own size of 20 and does not take over the 26 given for the motif.
    EXPECT_EQ(fallback.fallbackImage()->get_pixel_size(), 20);
}

TEST(VisualKitViewTest, AnEmptyPanelStateIsOneAccessibleElement) {
    test::ensureVisualKitDisplay();
    EmptyPanelState full("folder-download-symbolic", "No downloads", std::string("Files you download appear here."),
                         BrandMotif::downloads);
    const BrandMotifImages noImages;
    EmptyPanelState bare("edit-find-symbolic", "No matches", std::nullopt, std::nullopt, noImages);
    Gtk::Box box(Gtk::Orientation::VERTICAL);
    box.append(full);
    box.append(bare);
    ShownWindow shown(box, 320, 300);

    // The state carries one label that joins message and detail with a comma, and its parts are
    // hidden from assistive technology. Otherwise a screen reader would read the same words twice.
    EXPECT_TRUE(hasLabel(full, "No downloads, Files you download appear here."));
    EXPECT_TRUE(isHidden(full.motifView()));
    EXPECT_TRUE(isHidden(full.messageLabel()));
    ASSERT_TRUE(full.detailLabel());
    EXPECT_TRUE(isHidden(*full.detailLabel()));
    EXPECT_TRUE(full.motifView().showsImage());
    EXPECT_GE(full.get_height(), EmptyPanelState::minimumHeight);
    EXPECT_NEAR(setFont(full.messageLabel()).pixels, 12, 0.01);
    EXPECT_NEAR(setFont(*full.detailLabel()).pixels, 11, 0.01);
    // Plain text: markup characters are shown as they are.
    full.setTexts("<b>No</b> downloads", std::string("a & b"));
    EXPECT_EQ(full.messageLabel().get_text(), "<b>No</b> downloads");
    // The joined label must follow when the texts change, or what is read aloud would differ from
    // what is shown.
    EXPECT_TRUE(hasLabel(full, "<b>No</b> downloads, a & b"));

    // Without a detail: the motif's symbol and the message only.
    EXPECT_TRUE(hasLabel(bare, "No matches"));
    EXPECT_FALSE(bare.detailLabel());
    int rows = 0;
    // Counts direct children only. A missing detail must leave no empty row behind, as that would
    // still take up spacing.
    for (auto* child = bare.get_first_child(); child; child = child->get_next_sibling()) ++rows;
    EXPECT_EQ(rows, 2);
    EXPECT_FALSE(bare.motifView().showsImage());
    ASSERT_TRUE(bare.motifView().fallbackImage());
    EXPECT_EQ(bare.motifView().fallbackImage()->get_icon_name(), "edit-find-symbolic");
}

TEST(VisualKitViewTest, KeyboardHintsAreSmallSpacedAndHidden) {
    test::ensureVisualKitDisplay();
    KeyboardHint hint("Ctrl+Shift+G");
    ShownWindow shown(hint);
    EXPECT_TRUE(isHidden(hint));
    const SetFont font = setFont(hint);
    EXPECT_NEAR(font.pixels, 10, 0.01);
    EXPECT_EQ(font.weight, 500);
    // Key names are shown literally, so a character such as < in a hint cannot be taken for
    // markup.
    EXPECT_FALSE(hint.get_use_markup());
}

// Columns of a row with any ink, left to right.
std::vector<bool> inkedColumns(Gtk::Widget& widget) {
    const Pixels pixels = render(widget);
    std::vector<bool> columns(static_cast<std::size_t>(pixels.width));
    for (int x = 0; x < pixels.width; ++x)
        columns[static_cast<std::size_t>(x)] = pixels.at(x, pixels.height / 2)[3] > 0;
    return columns;
}

TEST(VisualKitViewTest, TheProgressLineDrawsTheClampedFraction) {
    test::ensureVisualKitDisplay();
    applyAppearance(AppAppearance::light);
    struct Case {
        double fraction;
        ProgressLine::Track track;
        double inkedUpTo;  // fraction of the width with ink
        double accessibleValue;
    };
    // Values below 0 and above 1 are clamped, and NaN counts as 0. NaN needs care in the widget,
    // since comparisons with it are false and a plain std::clamp would hand it through.
    const Case cases[] = {
        {-0.5, ProgressLine::Track::hidden, 0, 0}, {std::nan(""), ProgressLine::Track::hidden, 0, 0},
        {1.7, ProgressLine::Track::hidden, 1, 1},  {0.5, ProgressLine::Track::hidden, 0.5, 0.5},
        {0.5, ProgressLine::Track::shown, 1, 0.5},  // the track fills the rest
    };
    for (const auto& c : cases) {
        ProgressLine line(c.fraction, 4, c.track);
        line.set_size_request(200, 4);
        // Centring keeps the line at its 4 pixels. By default it would be stretched to the
        // window's height of 40.
        line.set_valign(Gtk::Align::CENTER);
        ShownWindow shown(line, 200, 40);
        const std::vector<bool> columns = inkedColumns(line);
        const int inked = static_cast<int>(std::count(columns.begin(), columns.end(), true));
        // At a width of 200, a fraction of 0.5 should ink about 100 columns. The 3 columns of
        // tolerance allow for soft or rounded ends.
        EXPECT_NEAR(inked, c.inkedUpTo * 200, 3) << c.fraction;
        if (inked > 0) {
            // Half of the columns could also be inked at the far end or in the middle. Column 2
            // shows where the line begins, without depending on the outermost pixels.
            EXPECT_TRUE(columns[2]) << "from the leading edge";
        }
        gtk_test_accessible_assert_role(line.gobj(), GTK_ACCESSIBLE_ROLE_PROGRESS_BAR);
        char* mismatch = gtk_test_accessible_check_property(GTK_ACCESSIBLE(line.gobj()),
                                                            GTK_ACCESSIBLE_PROPERTY_VALUE_NOW, c.accessibleValue);
        EXPECT_EQ(mismatch, nullptr) << c.fraction << ": " << (mismatch ? mismatch : "");
        g_free(mismatch);
    }
}

TEST(VisualKitViewTest, TheEmptyBrowserSurfaceByTransparencyAndLogo) {
    test::ensureVisualKitDisplay();
    EmptyBrowserSurface surface(Transparency::full, EmptyBrowserSurface::Logo::living);
    ShownWindow shown(surface, 600, 400);
    EXPECT_TRUE(surface.showsStage());
    ASSERT_TRUE(surface.identity());
    ASSERT_TRUE(surface.identity()->logoGlass());
    // This reference is used only up to the next setLogo() call, after which identity() is null.
    MaskedGlass& glass = *surface.identity()->logoGlass();
    gtk_test_accessible_assert_role(glass.gobj(), GTK_ACCESSIBLE_ROLE_IMG);
    EXPECT_TRUE(hasLabel(glass, "Tövel"));
    EXPECT_LE(glass.get_height(), 162);
    EXPECT_EQ(glass.mask(), logoImage());
    auto same = glass.mask();
    // Setting the mask that is already there must leave it unchanged. The copy in `same` allows
    // the comparison afterwards.
    glass.setMask(same);
    EXPECT_EQ(glass.mask(), same);

    surface.setLogo(EmptyBrowserSurface::Logo::hidden);
    EXPECT_TRUE(surface.showsStage());
    EXPECT_FALSE(surface.identity()) << "the stage and its edge without the logo";

    // The logo is asked for again first, so that its absence below is due to the reduced
    // transparency and not to the hidden setting.
    surface.setLogo(EmptyBrowserSurface::Logo::living);
    surface.setTransparency(Transparency::reduced);
    EXPECT_FALSE(surface.showsStage());
    EXPECT_FALSE(surface.identity());
    EXPECT_TRUE(surface.backdrop().has_css_class("window-background"));

    // Without a logo in the bundle: a stage, no logo and no error.
    EmptyBrowserSurface noLogo(Transparency::full, EmptyBrowserSurface::Logo::living, nullptr);
    EXPECT_TRUE(noLogo.showsStage());
    // A missing image differs from a hidden logo: the identity still exists here but is invisible
    // and has no glass, while with the logo hidden there is no identity at all.
    ASSERT_TRUE(noLogo.identity());
    EXPECT_FALSE(noLogo.identity()->logoGlass());
    EXPECT_FALSE(noLogo.identity()->get_visible());
}

TEST(VisualKitViewTest, TheWindowDragHandleIsLabelledInTheInterfaceLanguage) {
    test::ensureVisualKitDisplay();
    // The language is shared by the whole process, so it is set before the handle reads its first
    // label, and is back to English at the end.
    LanguageCenter::shared().setLanguage(AppLanguage::en);
    WindowDragHandle handle;
    handle.set_size_request(200, 40);
    ShownWindow shown(handle);
    EXPECT_TRUE(GTK_IS_WINDOW_HANDLE(handle.gobj()));
    EXPECT_TRUE(hasLabel(handle, "Drag the window"));
    LanguageCenter::shared().setLanguage(AppLanguage::tr);
    // The same handle is asked again without being rebuilt and without a frame passing, so it has
    // to listen for language changes.
    EXPECT_TRUE(hasLabel(handle, "Pencereyi sürükle"));
    LanguageCenter::shared().setLanguage(AppLanguage::en);
    EXPECT_TRUE(hasLabel(handle, "Drag the window"));
}

// --- The gallery ----------------------------------------------------------------

// Every piece of the kit in one window, in the current appearance and
// language. A test fixture, not a view of the program.
Gtk::Widget* buildGallery(std::vector<IridescentSweep*>& sweeps) {
    auto* grid = Gtk::make_managed<Gtk::Grid>();
    grid->set_row_spacing(18);
    grid->set_column_spacing(18);
    grid->set_margin(24);
    useBrowserButtonStyle(*grid);
    auto t = localizedText;

    // Type.
    auto* type = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 4);
    for (const auto& named : AppTypography::allStyles) {
        auto* label = Gtk::make_managed<Gtk::Label>(std::string(named.name) + " " + t("Bookmarks", "Yer İmleri"));
        label->set_xalign(0);
        AppTypography::apply(*label, named.style);
        type->append(*label);
    }
    grid->attach(*type, 0, 0, 1, 2);

    // Glass panels with buttons and chips, one mid-sweep.
    auto* panelBody = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 8);
    panelBody->set_margin(12);
    auto* header = Gtk::make_managed<Gtk::Label>(t("History", "Geçmiş"));
    AppTypography::apply(*header, AppTypography::headline);
    header->set_xalign(0);
    panelBody->append(*header);
    auto* buttons = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
    buttons->append(*Gtk::make_managed<Gtk::Button>(t("Reload", "Yenile")));
    auto* hovered = Gtk::make_managed<Gtk::Button>(t("Hovered", "Üzerinde"));
    // A still picture has no pointer over it, so the hover state is set by hand.
    hovered->set_state_flags(Gtk::StateFlags::PRELIGHT, false);
    buttons->append(*hovered);
    for (bool enabled : {true, false}) {
        auto* chip = Gtk::make_managed<Gtk::Button>(enabled ? t("Retry", "Yeniden Dene") : t("Disabled", "Devre dışı"));
        applyBrowserChipButtonStyle(*chip);
        chip->set_sensitive(enabled);
        buttons->append(*chip);
    }
    panelBody->append(*buttons);
    auto* progress = Gtk::make_managed<ProgressLine>(0.62, 3, ProgressLine::Track::shown);
    panelBody->append(*progress);
    auto* hints = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
    for (const char* key : {"Ctrl+L", "Ctrl+Shift+G", "esc", "↵"}) hints->append(*Gtk::make_managed<KeyboardHint>(key));
    panelBody->append(*hints);
    panelBody->append(*Gtk::make_managed<EmptyPanelState>(
        "document-open-recent-symbolic", t("No history yet", "Henüz geçmiş yok"),
        std::string(t("Pages you visit appear here.", "Ziyaret ettiğiniz sayfalar burada görünür.")),
        BrandMotif::history));
    IridescentSweep* panel = glassPanel(*panelBody, 16, GlassMorph::none);
    panel->set_size_request(360, -1);
    sweeps.push_back(panel);
    grid->attach(*panel, 1, 0);

    // All motifs, and the drag handle.
    auto* motifs = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 10);
    // Going through the enumeration's cases means that a new motif appears in the gallery without
    // a change here.
    for (BrandMotif motif : allCases<BrandMotif>())
        motifs->append(
            *Gtk::make_managed<BrandMotifView>(motif, "image-missing-symbolic", 26, AppTypography::motifSymbolFont));
    // Without a motif the view has only its symbol to show, so the row also contains the fallback.
    motifs->append(*Gtk::make_managed<BrandMotifView>(std::nullopt, "dialog-warning-symbolic", 26,
                                                      AppTypography::motifSymbolFont));
    auto* handle = Gtk::make_managed<WindowDragHandle>();
    handle->set_size_request(60, 26);
    motifs->append(*handle);
    grid->attach(*motifs, 1, 1);

    // The empty window's stage with the logo, and its reduced form.
    auto* stage = Gtk::make_managed<EmptyBrowserSurface>(Transparency::full, EmptyBrowserSurface::Logo::living);
    stage->set_size_request(420, 240);
    grid->attach(*stage, 2, 0);
    // Asks for the logo as well, to show that reduced transparency leaves it out.
    auto* plain = Gtk::make_managed<EmptyBrowserSurface>(Transparency::reduced, EmptyBrowserSurface::Logo::living);
    plain->set_size_request(420, 80);
    grid->attach(*plain, 2, 1);
    return grid;
}

TEST(VisualKitViewTest, TheGalleryInBothAppearancesAndLanguages) {
    test::ensureVisualKitDisplay();
    setAnimations(true);
    const std::filesystem::path folder = std::filesystem::current_path() / "screenshots";
    std::filesystem::create_directories(folder);
    std::map<std::string, double> brightness;
    for (AppAppearance appearance : {AppAppearance::light, AppAppearance::dark})
        for (AppLanguage language : {AppLanguage::en, AppLanguage::tr}) {
            // Appearance and language come before the gallery is built, because the texts are
            // chosen once, while its widgets are created.
            applyAppearance(appearance);
            LanguageCenter::shared().setLanguage(language);
            std::vector<IridescentSweep*> sweeps;
            Gtk::Widget* gallery = buildGallery(sweeps);
            ShownWindow shown(*gallery, 1280, 560);
            // Caught mid-glide, so the screenshot shows the band.
            ASSERT_TRUE(test::runMainLoopUntil([&] { return sweeps[0]->progress() > 0.45; }));
            const Pixels pixels = render(shown.window);
            ASSERT_TRUE(pixels.texture);
            // Gives names such as visual-kit-dark-en.png. The brightness comparison at the end
            // looks its entries up by these names, so the two must be changed together.
            const std::string name =
                "visual-kit-" + std::string(rawValue(appearance)) + "-" + std::string(rawValue(language)) + ".png";
            const std::string path = (folder / name).string();
            ASSERT_TRUE(gdk_texture_save_to_png(pixels.texture->gobj(), path.c_str())) << path;
            // A blank or nearly blank picture compresses to very little, so a minimum size catches
            // a gallery that did not draw.
            EXPECT_GT(std::filesystem::file_size(path), 10000u) << path;
            double sum = 0;
            // Takes the green byte, at offset 1 of each four, as a simple measure of brightness.
            // The sum divided by the number of pixels gives a mean between 0 and 255.
            for (std::size_t i = 0; i < pixels.bgra.size(); i += 4) sum += pixels.bgra[i + 1];
            brightness[name] = sum / (pixels.bgra.size() / 4);
        }
    // The dark gallery must be darker by more than 60 of 255 on average, which shows that the
    // appearance reached the whole window and not just a few widgets.
    EXPECT_LT(brightness["visual-kit-dark-en.png"], brightness["visual-kit-light-en.png"] - 60);
    LanguageCenter::shared().setLanguage(AppLanguage::en);
    applyAppearance(AppAppearance::light);
}

}  // namespace
