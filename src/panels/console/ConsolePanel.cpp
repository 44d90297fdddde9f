#include "panels/console/ConsolePanel.hpp"

#include "foundation/Language.hpp"
#include "foundation/visual/EmptyStates.hpp"
#include "foundation/visual/Stylesheet.hpp"
#include "model/store/BrowserStore.hpp"
#include "page/tab/BrowserTab.hpp"
#include "panels/PanelSymbols.hpp"
#include "panels/PanelText.hpp"

#include <pangomm/attrlist.h>

#include <cmath>

namespace norvale {

namespace {

// Fixed in one language: the console's own name, its field's label and its
// close and clear texts.
constexpr const char* consoleTitle = "Konsol";
constexpr const char* closeName = "Konsolu kapat";
constexpr const char* clearName = "Temizle";
constexpr const char* fieldName = "Konsol girdisi";

std::string placeholderText() { return localizedText("Type JavaScript", "JavaScript yazın"); }
std::string helpText() {
    return localizedText("Enter runs it on this page, Esc closes the panel.",
                         "Enter ile bu sayfada çalıştırın, Esc ile kapatın.");
}
std::string emptyMessage() { return localizedText("No output.", "Çıktı yok."); }
std::string emptyDetail() {
    return localizedText("The page's console lines appear here. You can type JavaScript below and press Enter.",
                         "Sayfanın console satırları burada görünür. Aşağıya JavaScript yazıp Enter'a basabilirsiniz.");
}

// A line's text: wrapped to the width it is given. Asked for its width, it
// names a few characters and 80 (its widest wrap) without laying the text
// out: GTK's answer for a wrapping label lays out its text once per word,
// which takes seconds for a long line. Its height for a width is GTK's.
class LineText : public Gtk::Label {
public:
    LineText() : Glib::ObjectBase("NorvaleConsoleLineText") {}

protected:
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural, int& minimumBaseline,
                       int& naturalBaseline) const override {
        if (orientation == Gtk::Orientation::VERTICAL) {
            Gtk::Label::measure_vfunc(orientation, forSize, minimum, natural, minimumBaseline, naturalBaseline);
            return;
        }
        const double charWidth =
            const_cast<LineText*>(this)->get_pango_context()->get_metrics(AppTypography::monospacedFont()).get_approximate_char_width() /
            double(PANGO_SCALE);
        minimum = static_cast<int>(std::ceil(charWidth * 8));
        natural = static_cast<int>(std::ceil(charWidth * get_max_width_chars()));
        minimumBaseline = naturalBaseline = -1;
    }
};

Gtk::Widget* makeLine(const PageConsole::Entry& entry) {
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 10);
    // The row insets are padding, inside the row's bounds, so scrolling a
    // row into view shows them too.
    row->add_css_class("panel-line");
    row->set_baseline_position(Gtk::BaselinePosition::TOP);

    auto* symbol = panelSymbol(ConsolePanel::symbolFor(entry.level),
                               AppTypography::iconPixelSize(AppTypography::smallSymbolFont));
    symbol->set_size_request(ConsolePanel::levelSymbolWidth, -1);
    // On the first line's baseline: the symbol's middle with the text's first line.
    symbol->set_valign(Gtk::Align::START);
    symbol->set_margin_top(2);
    row->append(*symbol);

    auto* text = Gtk::make_managed<LineText>();
    setPlainText(*text, entry.text);
    AppTypography::apply(*text, AppTypography::body);
    text->set_xalign(0);
    Pango::AttrList attributes;
    auto font = Pango::Attribute::create_attr_font_desc(AppTypography::monospacedFont());
    attributes.insert(font);
    text->set_attributes(attributes);
    if (!ConsolePanel::usesPrimaryColour(entry.level)) text->add_css_class("dim-label");
    text->set_wrap(true);
    text->set_wrap_mode(Pango::WrapMode::WORD_CHAR);
    text->set_selectable(true);
    // A selectable label would take the keyboard from the input line.
    text->set_focusable(false);
    text->set_hexpand(true);
    text->set_halign(Gtk::Align::FILL);
    text->set_valign(Gtk::Align::START);
    // Wrapped to the list's width, however long the line; a line never asks
    // for more than this as its natural width, so the card keeps its slot's
    // width and a list measured before it has a width is not wrapped letter
    // by letter.
    text->set_max_width_chars(80);
    text->set_natural_wrap_mode(Gtk::NaturalWrapMode::NONE);
    row->append(*text);

    // One element for screen readers: "level: text".
    hideFromAccessibility(*symbol);
    hideFromAccessibility(*text);
    const std::string label = PageConsole::label(entry.level) + ": " + entry.text;
    gtk_accessible_update_property(GTK_ACCESSIBLE(row->gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, label.c_str(), -1);
    return row;
}

// The height a line's row takes at a width before it has been measured:
// its characters over the monospaced characters that fit on a line, times
// the line height, plus the row's insets.
struct LineMetrics {
    double charWidth = 8;
    double lineHeight = 17;
};

LineMetrics lineMetrics(Gtk::Widget& widget) {
    LineMetrics metrics;
    auto context = widget.create_pango_context();
    const Pango::FontMetrics font = context->get_metrics(AppTypography::monospacedFont());
    if (font.get_approximate_char_width() > 0) metrics.charWidth = font.get_approximate_char_width() / double(PANGO_SCALE);
    if (font.get_height() > 0) metrics.lineHeight = font.get_height() / double(PANGO_SCALE);
    return metrics;
}

double estimatedLineHeight(const std::string& text, const LineMetrics& metrics, int width) {
    const double textWidth = width > 0 ? width - 2 * PanelList::rowInsetX - ConsolePanel::levelSymbolWidth - 10 : -1;
    // Unplaced, a line is as wide as its widest wrap (80 characters).
    const long perLine = textWidth > 0 ? std::max(1L, static_cast<long>(textWidth / metrics.charWidth)) : 80;
    long lines = 0;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find('\n', start);
        const std::size_t length = (end == std::string::npos ? text.size() : end) - start;
        const long chars = g_utf8_strlen(text.data() + start, static_cast<gssize>(length));
        lines += std::max(1L, (chars + perLine - 1) / perLine);
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return lines * metrics.lineHeight + 2 * PanelList::rowInsetY;
}

}  // namespace

std::string ConsolePanel::symbolFor(PageConsole::Level level) {
    using L = PageConsole::Level;
    switch (level) {
        case L::log:
        case L::debug:
            return "text.alignleft";
        case L::info:
            return "info.circle";
        case L::warn:
            return "exclamationmark.triangle";
        case L::error:
            return "exclamationmark.octagon";
        case L::input:
            return "chevron.right";
        case L::result:
            return "arrow.turn.down.right";
    }
    return "text.alignleft";
}

bool ConsolePanel::usesPrimaryColour(PageConsole::Level level) {
    return level == PageConsole::Level::warn || level == PageConsole::Level::error;
}

ConsolePanel::ConsolePanel(std::shared_ptr<BrowserStore> store, Scheduler& scheduler)
    : PanelCard(defaultInset), store_(std::move(store)), refresh_([this] { refresh(); }, scheduler) {
    add_css_class("console-panel");

    header_ = Gtk::make_managed<PanelHeader>("terminal", consoleTitle, closeName, [this] { store_->dismissOverlay(); });
    host_ = plainLabel("", AppTypography::caption);
    host_->add_css_class("dim-label");
    host_->set_ellipsize(Pango::EllipsizeMode::MIDDLE);
    host_->set_valign(Gtk::Align::CENTER);
    header_->insert_child_after(*host_, header_->title());
    clear_ = header_->addChip(clearName, [this] {
        if (const auto page = store_->frontmostTab()) page->console().clear();
    });
    append(*header_);

    list_ = Gtk::make_managed<PanelList>();
    empty_ = Gtk::make_managed<EmptyPanelState>(symbolIconName("terminal"), emptyMessage(), emptyDetail(), std::nullopt);
    area_ = Gtk::make_managed<PanelListArea>(*list_, *empty_);
    append(*area_);

    auto* inputRow = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 10);
    inputRow->set_margin_start(PanelList::rowInsetX);
    inputRow->set_margin_end(PanelList::rowInsetX);
    inputRow->set_margin_top(PanelList::rowInsetY);
    inputRow->set_margin_bottom(PanelList::rowInsetY);
    auto* chevron = panelSymbol("chevron.right", AppTypography::iconPixelSize(AppTypography::smallSymbolFont));
    chevron->set_valign(Gtk::Align::CENTER);
    inputRow->append(*chevron);
    AddressFieldOptions options;
    options.submit = [this] { store_->submitConsoleInput(); };
    options.cancel = [this] { store_->dismissOverlay(); };
    options.moveSelection = [](int) { return false; };
    options.completeSelection = [] { return false; };
    options.submitBackwards = [] { return false; };
    options.placeholder = placeholderText();
    options.style = AppTypography::body;
    options.label = fieldName;
    options.help = helpText();
    field_ = Gtk::make_managed<AddressField>(store_->consoleInput, store_->focusRequest, std::move(options));
    field_->set_hexpand(true);
    field_->set_size_request(-1, fieldHeight);
    inputRow->append(*field_);
    append(*inputRow);

    signal_destroy().connect([this] { disconnectAll(); });
    observe();
    // The lines already there are shown from the top; only a new one scrolls.
    if (const auto page = store_->frontmostTab(); page && !page->console().entries().empty())
        lastLine_ = page->console().entries().back().id;
    refresh();
}

ConsolePanel::~ConsolePanel() { disconnectAll(); }

void ConsolePanel::disconnectAll() {
    refresh_.cancel();
    for (auto& c : connections_) c.disconnect();
    for (auto& c : pageConnections_) c.disconnect();
    connections_.clear();
    pageConnections_.clear();
}

void ConsolePanel::observe() {
    auto changed = [this] { refresh_.request(); };
    connections_ = {
        store_->tabs.observe(changed),
        store_->selectedID.observe(changed),
        store_->previews.observe(changed),
        LanguageCenter::shared().observe([this] {
            updateTexts();
            refresh_.request();
        }),
    };
}

void ConsolePanel::observeFrontPage() {
    for (auto& c : pageConnections_) c.disconnect();
    pageConnections_.clear();
    if (const auto page = page_.lock()) {
        pageConnections_.push_back(page->console().observe([this] { refresh_.request(); }));
        pageConnections_.push_back(page->url.observe([this] { refresh_.request(); }));
    }
}

void ConsolePanel::updateTexts() {
    field_->entry().set_placeholder_text(placeholderText());
    field_->entry().set_tooltip_text(helpText());
    gtk_accessible_update_property(GTK_ACCESSIBLE(field_->entry().gobj()), GTK_ACCESSIBLE_PROPERTY_DESCRIPTION,
                                   helpText().c_str(), -1);
    empty_->setTexts(emptyMessage(), emptyDetail());
}

void ConsolePanel::refresh() {
    refresh_.cancel();
    const auto page = store_->frontmostTab();
    if (page != page_.lock()) {
        page_ = page;
        observeFrontPage();
    }

    std::optional<std::string> host;
    if (page && page->url.get()) {
        const auto& address = page->url.get()->host();
        if (address && !address->empty()) host = *address;
    }
    setPlainText(*host_, host.value_or(""));
    host_->set_visible(host.has_value());

    static const std::vector<PageConsole::Entry> none;
    const auto& entries = page ? page->console().entries() : none;
    clear_->set_visible(!entries.empty());
    area_->showEmpty(entries.empty());

    if (!lineMetrics_) {
        const LineMetrics metrics = lineMetrics(*list_);
        lineMetrics_ = {metrics.charWidth, metrics.lineHeight};
    }
    const LineMetrics metrics{lineMetrics_->first, lineMetrics_->second};
    std::vector<PanelListRow> rows;
    rows.reserve(entries.size());
    for (const auto& entry : entries) {
        // An entry's level and text never change: its id is its content.
        rows.push_back({entry.id.text(), {}, [entry] { return makeLine(entry); },
                        [text = entry.text, metrics](int width) { return estimatedLineHeight(text, metrics, width); }});
    }
    list_->setRows(std::move(rows));

    // Following the newest line: only when it changes to another line, so
    // neither opening the panel nor clearing the console moves the list.
    const std::optional<Uuid> last = entries.empty() ? std::nullopt : std::optional<Uuid>(entries.back().id);
    if (last != lastLine_) {
        lastLine_ = last;
        if (last) list_->scrollRowIntoView(last->text());
    }
}

}  // namespace norvale
