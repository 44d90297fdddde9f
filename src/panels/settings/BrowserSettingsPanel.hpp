#pragma once

// The settings panel of one window: a header, a way to pick one of the
// sections (a side list when the section area is wide enough, else a menu)
// and the chosen section in a scroller of its own, so every section opens
// at its top.
//
// Controls keep no copy of a setting: each reads Preferences::stored() on
// every refresh and writes through one Preferences setter, so a change made
// anywhere shows in every open window at once.

#include "foundation/RefreshCoalescer.hpp"
#include "panels/PanelCard.hpp"
#include "panels/settings/DefaultBrowser.hpp"
#include "panels/settings/SettingsSection.hpp"
#include "panels/settings/SettingsUpdates.hpp"

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/menubutton.h>
#include <gtkmm/picture.h>
#include <gtkmm/scrolledwindow.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace norvale {

class BrowserStore;
class BrowserSync;
class Preferences;

// The section picker and the content side by side at settingsWideLayoutWidth
// and wider, the menu above the content below it.
class SettingsSectionArea : public Gtk::Widget {
public:
    static constexpr int listWidth = 132;
    static constexpr int wideSpacing = 32;
    static constexpr int narrowSpacing = 20;

    SettingsSectionArea(Gtk::Widget& list, Gtk::Widget& menu, Gtk::Widget& content);
    ~SettingsSectionArea() override;

    // Whether the last allocation showed the side list.
    bool showsSideList() const { return wide_; }

protected:
    Gtk::SizeRequestMode get_request_mode_vfunc() const override;
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural, int& minimumBaseline,
                       int& naturalBaseline) const override;
    void size_allocate_vfunc(int width, int height, int baseline) override;

private:
    Gtk::Widget& list_;
    Gtk::Widget& menu_;
    Gtk::Widget& content_;
    bool wide_ = true;
};

// Buttons side by side while they fit the width, else one under another.
class SettingsButtonRow : public Gtk::Widget {
public:
    static constexpr int spacing = 12;

    SettingsButtonRow();
    ~SettingsButtonRow() override;
    void append(Gtk::Widget& child);
    bool sideBySide() const { return sideBySide_; }

protected:
    Gtk::SizeRequestMode get_request_mode_vfunc() const override;
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural, int& minimumBaseline,
                       int& naturalBaseline) const override;
    void size_allocate_vfunc(int width, int height, int baseline) override;

private:
    // The widths the children want side by side, spacing included.
    int rowWidth() const;
    bool sideBySide_ = true;
};

// What the About section shows of the running program: its version (none
// leaves the version line out) and its update checker (none: updates are
// not configured).
struct AboutDetails {
    std::optional<std::string> version;
    std::shared_ptr<SettingsUpdates> updates;
};

// The brand mark of the About section, tinted black in the light appearance
// and white in the dark one.
// Fitted into frameWidth × frameHeight at its proportions; empty when the
// drawing does not load.
class AboutLogo : public Gtk::Picture {
public:
    static constexpr int frameWidth = 112;
    static constexpr int frameHeight = 150;
    AboutLogo();
    void setDark(bool dark);
    bool dark() const { return dark_; }

private:
    bool dark_ = false;
    bool shown_ = false;
};

class BrowserSettingsPanel : public PanelCard {
public:
    explicit BrowserSettingsPanel(std::shared_ptr<BrowserStore> store, AboutDetails about = {});
    ~BrowserSettingsPanel() override;

    SettingsSection selectedSection() const { return section_; }
    void selectSection(SettingsSection section);

    // The result lines of the default-browser command and of the download
    // folder choice, each under its own buttons.
    const std::optional<std::string>& defaultBrowserMessage() const { return defaultBrowserMessage_; }
    const std::optional<std::string>& folderMessage() const { return folderMessage_; }

    // "Make Default Browser…" with the given registration (the desktop's by
    // default).
    void makeDefaultBrowser(const DefaultHandlerSetter& setter = desktopDefaultHandlerSetter());
    // The folder chooser's answer: a chosen folder's path, none for a
    // cancelled chooser or a folder without a local path (`reason`). The
    // folder is stored even if the panel has gone meanwhile.
    static void downloadFolderChosen(const std::weak_ptr<Preferences>& preferences,
                                     const std::weak_ptr<BrowserSettingsPanel*>& panel, bool accepted,
                                     std::optional<std::string> path);
    std::weak_ptr<BrowserSettingsPanel*> lifeToken() const { return life_; }

    // The pieces, for tests.
    SettingsSectionArea& sectionArea() { return *area_; }
    Gtk::ScrolledWindow& contentScroller() { return *scroller_; }
    Gtk::Label& titleLabel() { return *title_; }
    Gtk::Button& closeButton() { return *close_; }
    Gtk::MenuButton& sectionMenu() { return *menu_; }
    Gtk::Button& sectionRow(SettingsSection section);
    // The preferences warning under the section, when it shows.
    Gtk::Label* warningLabel() { return warning_; }
    // Brings every control up to date now.
    void flush() { refresher_.flush(); }

private:
    void buildTexts();
    void buildSection();
    void refresh();
    void setFolderMessage(std::optional<std::string> message);

    // Section bodies (SettingsGeneral.cpp, SettingsDownloadsPrivacy.cpp).
    void buildGeneral(Gtk::Box& body, const std::shared_ptr<Preferences>& preferences);
    void buildDownloads(Gtk::Box& body, const std::shared_ptr<Preferences>& preferences);
    void buildPrivacy(Gtk::Box& body, const std::shared_ptr<Preferences>& preferences);
    // SettingsContextMenu.cpp, SettingsSync.cpp, SettingsAbout.cpp.
    void buildContextMenu(Gtk::Box& body, const std::shared_ptr<Preferences>& preferences);
    void buildSync(Gtk::Box& body, const std::shared_ptr<BrowserSync>& sync);
    void buildAbout(Gtk::Box& body);
    void chooseDownloadFolder();
    void runLoginAction(bool save);

    // Controls of the shown section. A switch row is operable only while
    // `enabled` (when given) holds.
    Gtk::Widget* switchRow(const std::string& text, std::function<bool()> read, std::function<void(bool)> write,
                           std::function<bool()> enabled = nullptr);
    Gtk::Widget* picker(const std::string& label, const std::vector<std::string>& options,
                        std::function<unsigned()> read, std::function<void(unsigned)> write);
    Gtk::Label* note(const std::string& text);
    Gtk::Button* chip(const std::string& text, std::function<void()> action);

    std::shared_ptr<BrowserStore> store_;
    AboutDetails about_;
    SettingsSection section_ = SettingsSection::general;
    std::optional<std::string> defaultBrowserMessage_;
    std::optional<std::string> folderMessage_;

    Gtk::Label* title_ = nullptr;
    Gtk::Label* beta_ = nullptr;
    Gtk::Button* close_ = nullptr;
    Gtk::Box* list_ = nullptr;
    std::vector<Gtk::Button*> rows_;
    Gtk::MenuButton* menu_ = nullptr;
    Gtk::Box* menuItems_ = nullptr;
    Gtk::Box* contentHolder_ = nullptr;
    SettingsSectionArea* area_ = nullptr;
    Gtk::ScrolledWindow* scroller_ = nullptr;
    Gtk::Label* warning_ = nullptr;
    // Each brings one control of the shown section up to date.
    std::vector<std::function<void()>> updaters_;
    bool updating_ = false;  // controls being set from the settings
    bool textsStale_ = false;

    RefreshCoalescer refresher_;
    std::vector<sigc::connection> connections_;
    // Once a second while the shown section has times that count on.
    sigc::connection ticker_;
    std::shared_ptr<BrowserSettingsPanel*> life_;
};

}  // namespace norvale
