/*
 * Builds the notice surfaces of the window from GTK widgets and runs the owner's callbacks when
 * they are pressed. The constructors create the widgets once, connect the actions and end by
 * calling updateTexts(), which fills in the fixed wording; calling it again after a language
 * change relabels the same widgets. Messages passed to setText() are kept apart from that wording,
 * so updateTexts() leaves them as they are. The load banner and the failure card each hold a
 * SiteOptionsMenu and pass updateTexts() on to it. An empty callback is accepted throughout: a
 * button then does nothing, and a menu item is disabled.
 */
#include "chrome/ChromeNotices.hpp"

#include "foundation/Language.hpp"
#include "foundation/visual/BrandMotif.hpp"
#include "foundation/visual/Glass.hpp"
#include "foundation/visual/Stylesheet.hpp"
#include "foundation/visual/Typography.hpp"

#include <giomm/menu.h>
#include <giomm/simpleactiongroup.h>
#include <gtkmm/image.h>

namespace norvale {

namespace {


// The -1 ends the variable list of properties that the GTK call takes.
void setAccessibleDescription(Gtk::Widget& widget, const std::string& text) {
    gtk_accessible_update_property(GTK_ACCESSIBLE(widget.gobj()), GTK_ACCESSIBLE_PROPERTY_DESCRIPTION, text.c_str(),
                                   -1);
}

// The chip comes without a label; the owning view sets it in its updateTexts(). The action is
// copied into the handler, so the caller's structure need not outlive the button.
Gtk::Button* chip(const std::function<void()>& action) {
    auto* button = Gtk::make_managed<Gtk::Button>();
    applyBrowserChipButtonStyle(*button);
    button->signal_clicked().connect([action] {
        if (action) action();
    });
    return button;
}

Gtk::Label* captionLabel() {
    auto* label = Gtk::make_managed<Gtk::Label>();
    AppTypography::apply(*label, AppTypography::caption);
    return label;
}

// The order is shared with itemTitles() and with the handler array in the constructor: the index
// alone ties a title to its action, so a new item has to go into all three at the same place, and
// the count of 4 has to follow.
constexpr const char* siteActionNames[] = {"turn-off-blocker", "clear-site-data", "open-in-another-browser",
                                           "open-passwords-and-keys"};

}  // namespace

// The titles are looked up at each call, so the result follows the language in force at that
// moment.
std::vector<std::string> SiteOptionsMenu::itemTitles() {
    return {localizedText("Turn Off the Blocker on This Site and Reload", "Engelleyiciyi Bu Sitede Kapat ve Yenile"),
            localizedText("Clear This Site’s Data…", "Bu Sitenin Verilerini Temizle…"),
            localizedText("Open in Another Browser", "Başka Tarayıcıda Aç"),
            localizedText("Open Passwords and Keys", "Parolalar ve Anahtarlar’ı Aç")};
}

SiteOptionsMenu::SiteOptionsMenu(SiteOptionsActions actions)
    : actions_(std::move(actions)), group_(Gio::SimpleActionGroup::create()) {
    // The pointers refer to the member `actions_`, not to the parameter, which has already been
    // moved from.
    const std::function<void()>* handlers[] = {&actions_.turnOffBlockerAndReload, &actions_.clearSiteData,
                                               &actions_.openInAnotherBrowser, &actions_.openPasswordsAndKeys};
    for (std::size_t i = 0; i < 4; ++i) {
        // The lambda keeps its own copy of the handler, so the action does not depend on this
        // array, which ends with the constructor.
        auto action = group_->add_action(siteActionNames[i], [handler = *handlers[i]] {
            if (handler) handler();
        });
        // If `clearSiteData` is empty, for example, "clear-site-data" is still added but disabled,
        // and its item shows greyed out instead of vanishing.
        action->set_enabled(static_cast<bool>(*handlers[i]));
    }
    // The group's prefix has to match the "site." that updateTexts() puts before each action name;
    // with another prefix the items would find no action.
    insert_action_group("site", group_);
    add_css_class("browser-chip");
    AppTypography::apply(*this, AppTypography::chipLabel);
    updateTexts();
}

bool SiteOptionsMenu::itemEnabled(std::size_t index) const {
    // An index past the last item counts as disabled, which also keeps the name array from being
    // read out of range.
    if (index >= 4) return false;
    auto action = std::dynamic_pointer_cast<Gio::SimpleAction>(group_->lookup_action(siteActionNames[index]));
    return action && action->get_enabled();
}

void SiteOptionsMenu::updateTexts() {
    set_label(localizedText("Site Options", "Site Seçenekleri"));
    setAccessibleLabel(*this, localizedText("Site recovery and sign-in options", "Site kurtarma ve giriş seçenekleri"));
    // A Gio menu copies its items when they are appended, so new wording needs a new model. The
    // actions live in the group and keep their enabled state through the change.
    auto menu = Gio::Menu::create();
    const auto titles = itemTitles();
    for (std::size_t i = 0; i < titles.size(); ++i)
        menu->append(titles[i], std::string("site.") + siteActionNames[i]);
    set_menu_model(menu);
}

ClosedTabNotice::ClosedTabNotice(std::function<void()> undo)
    : Gtk::Box(Gtk::Orientation::HORIZONTAL, 16), text_(captionLabel()), undo_(Gtk::make_managed<Gtk::Button>()) {
    set_margin(14);
    set_valign(Gtk::Align::CENTER);
    append(*text_);
    applyBrowserButtonStyle(*undo_);
    // The callback is moved into the handler, which from then on holds the only copy the notice
    // has.
    undo_->signal_clicked().connect([undo = std::move(undo)] {
        if (undo) undo();
    });
    append(*undo_);
    updateTexts();
}

void ClosedTabNotice::updateTexts() {
    text_->set_text(localizedText("Tab closed", "Sekme kapatıldı"));
    undo_->set_label(localizedText("Undo", "Geri al"));
    undo_->set_tooltip_text(
        localizedText("Reopen the closed tab (Ctrl+Shift+T)", "Kapatılan sekmeyi geri aç (Ctrl+Shift+T)"));
}

// The whole toast is one button with a wrapped label as its child, so a press anywhere on the text
// dismisses it.
NoticeToast::NoticeToast(std::function<void()> dismiss) : text_(captionLabel()) {
    add_css_class("notice-toast");
    set_has_frame(false);
    text_->set_wrap(true);
    // Lines break between words where possible and inside a word where not, so a long address
    // cannot force the toast wider.
    text_->set_wrap_mode(Pango::WrapMode::WORD_CHAR);
    text_->set_justify(Gtk::Justification::CENTER);
    text_->set_max_width_chars(80);
    text_->set_margin(16);
    set_child(*text_);
    signal_clicked().connect([dismiss = std::move(dismiss)] {
        if (dismiss) dismiss();
    });
    updateTexts();
}

void NoticeToast::setText(const std::string& text) {
    text_->set_text(text);
    // The message also becomes the button's accessible name, so a screen reader announces the
    // notice itself.
    setAccessibleLabel(*this, text);
}

// Dismissing is told as the description because the accessible name is already taken by the
// message.
void NoticeToast::updateTexts() { setAccessibleDescription(*this, localizedText("Dismiss the notice", "Bildirimi kapat")); }

// Two rows: the message with its close button, then the chips. The member pointers without an
// initial value are set along the way, which is why updateTexts(), which uses them, has to come
// last.
LoadIssueBanner::LoadIssueBanner(LoadIssueActions actions)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 8), text_(captionLabel()) {
    set_margin(12);
    auto* top = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    top->set_valign(Gtk::Align::START);
    text_->set_wrap(true);
    text_->set_wrap_mode(Pango::WrapMode::WORD_CHAR);
    text_->set_xalign(0);
    // The text takes the spare width and so pushes the close button to the far end.
    text_->set_hexpand(true);
    top->append(*text_);
    dismiss_ = Gtk::make_managed<Gtk::Button>();
    dismiss_->set_icon_name("window-close-symbolic");
    applyBrowserButtonStyle(*dismiss_);
    dismiss_->set_valign(Gtk::Align::START);
    dismiss_->signal_clicked().connect([action = actions.dismiss] {
        if (action) action();
    });
    top->append(*dismiss_);
    append(*top);

    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    row->set_valign(Gtk::Align::CENTER);
    tryAgain_ = chip(actions.tryAgain);
    row->append(*tryAgain_);
    options_ = Gtk::make_managed<SiteOptionsMenu>(actions.siteOptions);
    row->append(*options_);
    stop_ = chip(actions.stop);
    row->append(*stop_);
    append(*row);
    updateTexts();
}

void LoadIssueBanner::setText(const std::string& text) { text_->set_text(text); }

// The close button shows just an icon, so its wording goes into the accessible label. The message
// from setText() is not touched and stays in the language it was given in.
void LoadIssueBanner::updateTexts() {
    setAccessibleLabel(*dismiss_, localizedText("Dismiss the loading warning", "Yükleme uyarısını kapat"));
    tryAgain_->set_label(localizedText("Try Again", "Yeniden Dene"));
    stop_->set_label(localizedText("Stop", "Durdur"));
    options_->updateTexts();
}

// A centred column of symbol, headline, message and buttons. The headline is fixed wording from
// updateTexts(), while the message is what the owner passes to setText().
FailureCard::FailureCard(FailureCardActions actions) : Gtk::Box(Gtk::Orientation::VERTICAL, 14) {
    set_margin(24);
    set_halign(Gtk::Align::CENTER);
    auto* motif = Gtk::make_managed<BrandMotifView>(BrandMotif::failure, "dialog-warning-symbolic", 34,
                                                    AppTypography::failureSymbolFont);
    motif->add_css_class("dim-label");
    motif->set_halign(Gtk::Align::CENTER);
    // The symbol is decoration, and the headline below it already says what happened.
    hideFromAccessibility(*motif);
    append(*motif);
    title_ = Gtk::make_managed<Gtk::Label>();
    AppTypography::apply(*title_, AppTypography::headline);
    title_->set_justify(Gtk::Justification::CENTER);
    append(*title_);
    text_ = Gtk::make_managed<Gtk::Label>();
    AppTypography::apply(*text_, AppTypography::secondary);
    text_->set_justify(Gtk::Justification::CENTER);
    text_->set_wrap(true);
    text_->set_wrap_mode(Pango::WrapMode::WORD_CHAR);
    text_->set_max_width_chars(60);
    // Selectable, so that the failure text can be copied.
    text_->set_selectable(true);
    append(*text_);
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 10);
    row->set_halign(Gtk::Align::CENTER);
    row->set_valign(Gtk::Align::CENTER);
    tryAgain_ = chip(actions.tryAgain);
    row->append(*tryAgain_);
    editAddress_ = chip(actions.editAddress);
    row->append(*editAddress_);
    // Without site options no menu is made and `options_` stays null; updateTexts() tests for
    // that, and callers of siteOptions() must do so too.
    if (actions.siteOptions) {
        options_ = Gtk::make_managed<SiteOptionsMenu>(*actions.siteOptions);
        row->append(*options_);
    }
    append(*row);
    updateTexts();
}

void FailureCard::setText(const std::string& failure) { text_->set_text(failure); }

void FailureCard::updateTexts() {
    title_->set_text(localizedText("The page could not be opened", "Sayfa açılamadı"));
    tryAgain_->set_label(localizedText("Try Again", "Yeniden Dene"));
    editAddress_->set_label(localizedText("Edit the Address", "Adresi Düzenle"));
    if (options_) options_->updateTexts();
}

}  // namespace norvale
