#include "page/documents/DocumentTextView.hpp"

#include "foundation/Language.hpp"
#include "foundation/visual/Stylesheet.hpp"
#include "foundation/visual/Typography.hpp"

namespace norvale {

DocumentTextView::DocumentTextView(std::weak_ptr<DocumentTextViewSlot> slot) : slot_(std::move(slot)) {
    ensureVisualKit();
    add_css_class("document-text");
    set_policy(Gtk::PolicyType::AUTOMATIC, Gtk::PolicyType::AUTOMATIC);
    set_hexpand(true);
    set_vexpand(true);

    view_ = Gtk::make_managed<Gtk::TextView>();
    view_->set_editable(false);
    view_->set_cursor_visible(false);
    // Body size and weight, in the monospaced face.
    view_->set_monospace(true);
    view_->set_wrap_mode(Gtk::WrapMode::NONE);
    view_->set_left_margin(textInset);
    view_->set_right_margin(textInset);
    view_->set_top_margin(textInset);
    view_->set_bottom_margin(textInset);
    AppTypography::apply(*view_, AppTypography::body);
    set_child(*view_);

    updateAccessibleLabel();
    languageChange_ = LanguageCenter::shared().observe([this] { updateAccessibleLabel(); });

    if (auto held = slot_.lock()) held->view_ = this;
    signal_destroy().connect([this] {
        languageChange_.disconnect();
        leaveSlot();
    });
}

DocumentTextView::~DocumentTextView() {
    languageChange_.disconnect();
    leaveSlot();
}

void DocumentTextView::leaveSlot() {
    // A newer text view may have taken the slot; it stays with that one.
    if (auto held = slot_.lock(); held && held->view_ == this) held->view_ = nullptr;
    slot_.reset();
}

void DocumentTextView::updateAccessibleLabel() {
    const std::string label = localizedText("Local file", "Yerel dosya");
    gtk_accessible_update_property(GTK_ACCESSIBLE(view_->gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, label.c_str(), -1);
}

void DocumentTextView::setText(const std::string& text) {
    if (text == text_) return;
    text_ = text;
    index_.reset();
    auto buffer = view_->get_buffer();
    buffer->set_text(text_);
    buffer->place_cursor(buffer->begin());
    get_vadjustment()->set_value(0);
    get_hadjustment()->set_value(0);
}

TextRange DocumentTextView::selection() const {
    Gtk::TextBuffer::const_iterator start, end;
    view_->get_buffer()->get_selection_bounds(start, end);
    return {static_cast<std::size_t>(start.get_offset()),
            static_cast<std::size_t>(end.get_offset() - start.get_offset())};
}

bool DocumentTextView::find(std::string_view query, SearchDirection direction) {
    if (query.empty()) return false;
    if (!index_) index_.emplace(text_);
    const auto match = index_->find(query, selection(), direction);
    if (!match) return false;
    auto buffer = view_->get_buffer();
    const auto start = buffer->get_iter_at_offset(static_cast<int>(match->start));
    const auto end = buffer->get_iter_at_offset(static_cast<int>(match->start + match->length));
    buffer->select_range(start, end);
    // Through the insert mark, so the scroll waits for the lines' layout.
    view_->scroll_to(buffer->get_insert(), 0.1);
    return true;
}

}  // namespace norvale
