#pragma once

// The four surfaces that tell the person what just happened to the page or
// the window: the closed-tab notice with its Undo, the notice toast, the
// load-issue banner over a slow page, and the failure card of a page that
// could not be opened. The banner and the card share the site options menu.
// Each is a plain view: its owner (BrowserRootView) places it and gives it
// the actions to run.

#include <giomm/simpleactiongroup.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/menubutton.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace norvale {

class BrandMotifView;

// The recovery steps for one site. An empty action is not offered yet: its
// item shows, disabled.
struct SiteOptionsActions {
    std::function<void()> turnOffBlockerAndReload;
    std::function<void()> clearSiteData;
    std::function<void()> openInAnotherBrowser;
    std::function<void()> openPasswordsAndKeys;
};

class SiteOptionsMenu : public Gtk::MenuButton {
public:
    explicit SiteOptionsMenu(SiteOptionsActions actions);
    void updateTexts();
    // The item labels in order, for the views that show them.
    static std::vector<std::string> itemTitles();
    bool itemEnabled(std::size_t index) const;

private:
    SiteOptionsActions actions_;
    Glib::RefPtr<Gio::SimpleActionGroup> group_;
};

class ClosedTabNotice : public Gtk::Box {
public:
    explicit ClosedTabNotice(std::function<void()> undo);
    void updateTexts();
    Gtk::Button& undoButton() { return *undo_; }
    Gtk::Label& textLabel() { return *text_; }

private:
    Gtk::Label* text_;
    Gtk::Button* undo_;
};

// The notice line as a button: a press takes it away.
class NoticeToast : public Gtk::Button {
public:
    explicit NoticeToast(std::function<void()> dismiss);
    void setText(const std::string& text);
    void updateTexts();
    Gtk::Label& textLabel() { return *text_; }

private:
    Gtk::Label* text_;
};

struct LoadIssueActions {
    std::function<void()> dismiss;
    std::function<void()> tryAgain;
    std::function<void()> stop;
    SiteOptionsActions siteOptions;
};

class LoadIssueBanner : public Gtk::Box {
public:
    explicit LoadIssueBanner(LoadIssueActions actions);
    void setText(const std::string& text);
    void updateTexts();
    Gtk::Label& textLabel() { return *text_; }
    Gtk::Button& dismissButton() { return *dismiss_; }
    Gtk::Button& tryAgainButton() { return *tryAgain_; }
    Gtk::Button& stopButton() { return *stop_; }
    SiteOptionsMenu& siteOptions() { return *options_; }

private:
    Gtk::Label* text_;
    Gtk::Button* dismiss_;
    Gtk::Button* tryAgain_;
    Gtk::Button* stop_;
    SiteOptionsMenu* options_;
};

struct FailureCardActions {
    std::function<void()> tryAgain;
    std::function<void()> editAddress;
    // Absent while no tab is selected: the card then offers no site options.
    std::optional<SiteOptionsActions> siteOptions;
};

class FailureCard : public Gtk::Box {
public:
    explicit FailureCard(FailureCardActions actions);
    void setText(const std::string& failure);
    void updateTexts();
    Gtk::Label& titleLabel() { return *title_; }
    Gtk::Label& textLabel() { return *text_; }
    Gtk::Button& tryAgainButton() { return *tryAgain_; }
    Gtk::Button& editAddressButton() { return *editAddress_; }
    SiteOptionsMenu* siteOptions() { return options_; }

private:
    Gtk::Label* title_;
    Gtk::Label* text_;
    Gtk::Button* tryAgain_;
    Gtk::Button* editAddress_;
    SiteOptionsMenu* options_ = nullptr;
};

}  // namespace norvale
