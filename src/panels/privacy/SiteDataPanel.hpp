#pragma once

// The privacy and site data panel over the page: the content blocker and
// history switches, the blocker exception of the selected page's site, the
// buttons that clear the history and forget the camera and microphone
// decisions, the remembered site permissions with a menu per kind, and the
// website data of the window's own network session (the shared one, or a
// private window's), one row per site, with deletion per site and of all.
//
// The one thing the panel owns is its SiteDataModel, made and loaded when
// the panel is built; everything else it reads from the preferences and the
// window model on every refresh (once per main-loop turn), so a change made
// elsewhere shows at once. The model's load ends with the panel: a panel
// that is gone takes no answer. A deletion runs to its end in the network
// session even when the panel closes before it is done.
//
// Main thread only.

#include "foundation/RefreshCoalescer.hpp"
#include "foundation/StoredPreferences.hpp"
#include "panels/PanelCard.hpp"
#include "panels/PanelList.hpp"

#include <gtkmm/menubutton.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/switch.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace norvale {

class BrowserStore;
class BrowserTab;
class SiteDataModel;

class SiteDataPanel : public PanelCard {
public:
    // Each remembered host takes 62 px of the permission list, which is at
    // most 140 px high and scrolls beyond.
    static constexpr double permissionRowPitch = 62;
    static constexpr double permissionListMaximum = 140;
    static double permissionListHeight(std::size_t hosts);

    // The permission kinds a host row offers, in order (camera, microphone,
    // location), and their labels.
    static const std::vector<std::string_view>& shownKinds();
    static std::string kindLabel(std::string_view kind);
    static std::string decisionLabel(const std::optional<MediaDecision>& decision);
    // A kind menu's title: "Camera: Ask".
    static std::string kindMenuTitle(std::string_view kind, const std::optional<MediaDecision>& decision);

    explicit SiteDataPanel(std::shared_ptr<BrowserStore> store, Scheduler& scheduler = Scheduler::main());
    ~SiteDataPanel() override;

    void refresh();
    bool refreshPending() const { return refresh_.pending(); }

    // What a kind menu's items do: none forgets the decision of that kind.
    void chooseDecision(const std::string& host, std::string_view kind, std::optional<MediaDecision> decision);

    SiteDataModel& model() { return *model_; }
    // Absent without preferences.
    Gtk::Switch* blockerSwitch() { return blocker_; }
    Gtk::Switch* historySwitch() { return history_; }
    // Shown only for a selected page with a host.
    Gtk::Switch* exceptionSwitch() { return exception_; }
    Gtk::Label* exceptionLabel() { return exceptionLabel_; }
    Gtk::Button* clearHistoryButton() { return clearHistory_; }
    Gtk::Button* resetPermissionsButton() { return resetPermissions_; }
    Gtk::Widget* switchesGroup() { return switches_; }
    Gtk::Widget* permissionsGroup() { return permissions_; }
    Gtk::ScrolledWindow* permissionScroller() { return permissionScroller_; }
    Gtk::Label* noPermissionLine() { return noPermission_; }
    // The host rows as shown, in order.
    std::vector<std::string> permissionHosts() const;
    Gtk::MenuButton* kindMenu(const std::string& host, std::string_view kind);
    Gtk::Button* kindMenuItem(const std::string& host, std::string_view kind, std::optional<MediaDecision> decision);
    Gtk::Button* hostResetButton(const std::string& host);

    Gtk::Label& siteCount() { return *count_; }
    Gtk::Button& deleteAllButton() { return *deleteAll_; }
    PanelList& siteList() { return *sites_; }
    PanelListArea& siteArea() { return *siteArea_; }
    EmptyPanelState& readingState() { return *reading_; }
    EmptyPanelState& noDataState() { return *noData_; }
    Gtk::ScrolledWindow& scroller() { return *scroller_; }
    // A site row's delete button.
    Gtk::Button* deleteButton(const std::string& site);

private:
    struct HostRow {
        std::string host;
        std::map<std::string, Gtk::MenuButton*, std::less<>> menus;
        std::map<std::string, Gtk::Button*, std::less<>> items;  // "kind|ask" / "kind|allow" / "kind|block"
        Gtk::Button* reset = nullptr;
    };

    void buildSwitches(Gtk::Box& content);
    void buildPermissions(Gtk::Box& content);
    void buildSiteData(Gtk::Box& content);
    Gtk::Switch* switchRow(Gtk::Box& group, Gtk::Label*& label);
    Gtk::Widget* makeHostRow(const std::string& host);
    Gtk::Widget* makeSiteRow(const std::string& site);
    void refreshSwitches();
    void refreshPermissions();
    void refreshSiteData();
    void observe();
    void observeSelectedTab();
    void blockerChanged(bool on);
    void exceptionChanged(bool on);
    void disconnectAll();

    std::shared_ptr<BrowserStore> store_;
    std::unique_ptr<SiteDataModel> model_;
    RefreshCoalescer refresh_;
    bool updating_ = false;

    PanelHeader* header_;
    Gtk::ScrolledWindow* scroller_;

    Gtk::Box* switches_ = nullptr;
    Gtk::Switch* blocker_ = nullptr;
    Gtk::Label* blockerLabel_ = nullptr;
    Gtk::Switch* history_ = nullptr;
    Gtk::Label* historyLabel_ = nullptr;
    Gtk::Box* exceptionRow_ = nullptr;
    Gtk::Switch* exception_ = nullptr;
    Gtk::Label* exceptionLabel_ = nullptr;
    std::optional<std::string> exceptionHost_;
    Gtk::Button* clearHistory_ = nullptr;
    Gtk::Button* resetPermissions_ = nullptr;

    Gtk::Box* permissions_ = nullptr;
    Gtk::Label* permissionHeading_ = nullptr;
    Gtk::Label* noPermission_ = nullptr;
    Gtk::ScrolledWindow* permissionScroller_ = nullptr;
    Gtk::Box* hostColumn_ = nullptr;
    Gtk::Label* permissionNote_ = nullptr;
    std::vector<HostRow> hostRows_;

    Gtk::Label* siteHeading_;
    Gtk::Label* count_;
    Gtk::Button* deleteAll_;
    PanelList* sites_;
    EmptyPanelState* reading_;
    EmptyPanelState* noData_;
    PanelListArea* siteArea_;

    std::weak_ptr<BrowserTab> selectedTab_;
    std::vector<sigc::connection> connections_;
    sigc::connection selectedURL_;
};

}  // namespace norvale
