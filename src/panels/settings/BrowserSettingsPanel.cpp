/*
 * Lays out and drives the settings panel: two custom layout widgets place the section picker and
 * button rows, and the panel builds the chosen section and keeps its controls current. Building a
 * section creates widgets and registers updaters; refresh() then runs those updaters, so a build
 * must be followed by a refresh before the controls show stored values. Outside changes reach
 * refresh() through refresher_, while a user's change goes from a control's signal to its write
 * callback, and updating_ keeps the two directions apart. Updaters hold plain widget pointers, so
 * they are cleared whenever the section is replaced.
 */
#include "panels/settings/BrowserSettingsPanel.hpp"
#include "foundation/visual/Stylesheet.hpp"

#include "foundation/Appearance.hpp"
#include "foundation/Language.hpp"
#include "foundation/Preferences.hpp"
#include "foundation/visual/ChildWidgets.hpp"
#include "foundation/visual/Glass.hpp"
#include "foundation/visual/Typography.hpp"
#include "model/store/BrowserStore.hpp"
#include "panels/PanelText.hpp"
#include "services/sync/BrowserSync.hpp"

#include <gtkmm/dropdown.h>
#include <gtkmm/popover.h>
#include <gtkmm/stringlist.h>
#include <gtkmm/switch.h>

#include <algorithm>

namespace norvale {

namespace {

// Pixel gaps: panelSpacing parts the header from the section area, sectionListSpacing the rows of
// the side list, and contentSpacing the section title, body and warning as well as the items
// inside the body.
constexpr int panelSpacing = 28;
constexpr int sectionListSpacing = 6;
constexpr int contentSpacing = 28;
constexpr int pickerWidth = 220;


}  // namespace

// The section area.

SettingsSectionArea::SettingsSectionArea(Gtk::Widget& list, Gtk::Widget& menu, Gtk::Widget& content)
    : list_(list), menu_(menu), content_(content) {
    // The three widgets are attached directly with set_parent, so this class has to measure,
    // allocate and finally unparent them itself. The order here is also their sibling order.
    list_.set_parent(*this);
    menu_.set_parent(*this);
    content_.set_parent(*this);
    // Matches the initial wide_ = true; the first allocation settles which of the two pickers is
    // really shown.
    menu_.set_child_visible(false);
    set_hexpand(true);
    set_vexpand(true);
    releaseChildrenOnDestroy(*this);
}

// GTK expects a widget to have no children left when it is finalized, and children attached with
// set_parent are not detached by a container.
SettingsSectionArea::~SettingsSectionArea() { releaseChildren(*this); }

// Height depends on width here: the width decides between the two arrangements and also how the
// content wraps.
Gtk::SizeRequestMode SettingsSectionArea::get_request_mode_vfunc() const {
    return Gtk::SizeRequestMode::HEIGHT_FOR_WIDTH;
}

void SettingsSectionArea::measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural,
                                        int& minimumBaseline, int& naturalBaseline) const {
    // -1 tells GTK that the widget has no baseline.
    minimumBaseline = naturalBaseline = -1;
    auto measure = [](const Gtk::Widget& child, Gtk::Orientation o, int size, int& min, int& nat) {
        int mb = -1, nb = -1;
        min = nat = 0;
        // A hidden child keeps the zeros set above. This tests visible, not child-visible, so the
        // picker that the current layout leaves out still has its size measured.
        if (child.get_visible()) child.measure(o, size, min, nat, mb, nb);
    };
    int listMin, listNat, menuMin, menuNat, contentMin, contentNat;
    if (orientation == Gtk::Orientation::HORIZONTAL) {
        measure(list_, orientation, -1, listMin, listNat);
        measure(menu_, orientation, -1, menuMin, menuNat);
        measure(content_, orientation, -1, contentMin, contentNat);
        // The minimum comes from the narrow layout, where menu and content share one column, so
        // the side list never stops the panel from shrinking.
        minimum = std::max(menuMin, contentMin);
        // The natural width reaches at least the wide layout, so the side list appears where there
        // is room. With content of natural width 600 the middle term is 132 + 32 + 600 = 764.
        natural = std::max({settingsWideLayoutWidth, listWidth + wideSpacing + contentNat, menuNat});
        return;
    }
    // A negative forSize means that no width is given yet; the arrangement of the last allocation
    // then stands in. Otherwise the same test as in size_allocate_vfunc is used, so the reported
    // height belongs to the layout that will be applied.
    const bool wide = forSize < 0 ? wide_ : settingsUsesSideList(forSize);
    if (wide) {
        measure(list_, orientation, listWidth, listMin, listNat);
        // The content is measured at what the list and the gap leave: 700 wide gives 700 - 132 -
        // 32 = 536. The clamp keeps a small width from turning negative, which GTK would read as
        // unconstrained.
        measure(content_, orientation, forSize < 0 ? -1 : std::max(0, forSize - listWidth - wideSpacing),
                contentMin, contentNat);
        // Side by side, the taller of the two decides the height.
        minimum = std::max(listMin, contentMin);
        natural = std::max(listNat, contentNat);
    } else {
        measure(menu_, orientation, forSize, menuMin, menuNat);
        measure(content_, orientation, forSize, contentMin, contentNat);
        // Stacked, the heights add up: a menu of 34 above content of 400 needs 34 + 20 + 400 =
        // 454.
        minimum = menuMin + narrowSpacing + contentMin;
        natural = menuNat + narrowSpacing + contentNat;
    }
}

void SettingsSectionArea::size_allocate_vfunc(int width, int height, int) {
    // Stored first because showsSideList() and later measurements without a width rely on it.
    wide_ = settingsUsesSideList(width);
    // Child visibility is used instead of set_visible because changing it queues no new resize,
    // which matters in the middle of an allocation. The picker switched off is unmapped and gets
    // no allocation below.
    list_.set_child_visible(wide_);
    menu_.set_child_visible(!wide_);
    if (wide_) {
        int min = 0, nat = 0, mb = -1, nb = -1;
        list_.measure(Gtk::Orientation::VERTICAL, listWidth, min, nat, mb, nb);
        // The list takes its natural height from the top and is cut to the available height, so a
        // list of 240 in an area of 500 stays 240 tall.
        list_.size_allocate(Gtk::Allocation(0, 0, listWidth, std::min(height, std::max(min, nat))), -1);
        const int x = listWidth + wideSpacing;
        content_.size_allocate(Gtk::Allocation(x, 0, std::max(0, width - x), height), -1);
    } else {
        int minW = 0, natW = 0, minH = 0, natH = 0, mb = -1, nb = -1;
        menu_.measure(Gtk::Orientation::HORIZONTAL, -1, minW, natW, mb, nb);
        // The menu keeps its natural width instead of stretching, but never exceeds the area. Its
        // height is asked for afterwards, at this final width.
        const int menuWidth = std::min(width, natW);
        menu_.measure(Gtk::Orientation::VERTICAL, menuWidth, minH, natH, mb, nb);
        menu_.size_allocate(Gtk::Allocation(0, 0, menuWidth, natH), -1);
        const int y = natH + narrowSpacing;
        // The content gets the height left under the menu and the gap, or zero when those two
        // already fill the area.
        content_.size_allocate(Gtk::Allocation(0, y, width, std::max(0, height - y)), -1);
    }
}

// The button row.

SettingsButtonRow::SettingsButtonRow() {
    set_halign(Gtk::Align::FILL);
    releaseChildrenOnDestroy(*this);
}

SettingsButtonRow::~SettingsButtonRow() { releaseChildren(*this); }

// set_parent adds the child after the existing ones, and the layout loops follow sibling order, so
// buttons appear in the order they are appended.
void SettingsButtonRow::append(Gtk::Widget& child) { child.set_parent(*this); }

Gtk::SizeRequestMode SettingsButtonRow::get_request_mode_vfunc() const {
    return Gtk::SizeRequestMode::HEIGHT_FOR_WIDTH;
}

// Sums the natural widths and puts a gap between neighbours: children of 100, 80 and 60 give 240 +
// 2 * 12 = 264. The clamp makes an empty row 0 wide instead of -12. Both measuring and allocating
// compare this sum with the width to choose the arrangement.
int SettingsButtonRow::rowWidth() const {
    int total = 0, count = 0;
    for (const Gtk::Widget* child = get_first_child(); child; child = child->get_next_sibling(), ++count) {
        int min = 0, nat = 0, mb = -1, nb = -1;
        child->measure(Gtk::Orientation::HORIZONTAL, -1, min, nat, mb, nb);
        total += nat;
    }
    return total + std::max(0, count - 1) * spacing;
}

void SettingsButtonRow::measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural,
                                      int& minimumBaseline, int& naturalBaseline) const {
    minimumBaseline = naturalBaseline = -1;
    minimum = natural = 0;
    if (orientation == Gtk::Orientation::HORIZONTAL) {
        for (const Gtk::Widget* child = get_first_child(); child; child = child->get_next_sibling()) {
            int min = 0, nat = 0, mb = -1, nb = -1;
            child->measure(orientation, -1, min, nat, mb, nb);
            // Stacked buttons need just the width of the widest one, so that is the minimum; the
            // natural width asks for the full row.
            minimum = std::max(minimum, min);
        }
        natural = rowWidth();
        return;
    }
    // Without a given width the row counts as fitting. Otherwise the test equals the one in
    // size_allocate_vfunc, so the height asked for suits the arrangement chosen there.
    const bool side = forSize < 0 || rowWidth() <= forSize;
    int count = 0;
    for (const Gtk::Widget* child = get_first_child(); child; child = child->get_next_sibling(), ++count) {
        int min = 0, nat = 0, mb = -1, nb = -1;
        child->measure(orientation, -1, min, nat, mb, nb);
        if (side) {
            minimum = std::max(minimum, min);
            natural = std::max(natural, nat);
        } else {
            minimum += min;
            natural += nat;
        }
    }
    // Gaps add height only between stacked buttons: three of 30 need 90 + 2 * 12 = 114, while side
    // by side the same three need 30.
    if (!side && count > 1) {
        minimum += (count - 1) * spacing;
        natural += (count - 1) * spacing;
    }
}

void SettingsButtonRow::size_allocate_vfunc(int width, int height, int) {
    sideBySide_ = rowWidth() <= width;
    int x = 0, y = 0;
    for (Gtk::Widget* child = get_first_child(); child; child = child->get_next_sibling()) {
        int minW = 0, natW = 0, minH = 0, natH = 0, mb = -1, nb = -1;
        child->measure(Gtk::Orientation::HORIZONTAL, -1, minW, natW, mb, nb);
        // Side by side, the natural widths are known to fit, so the cap matters only when stacked,
        // where a button wider than the row is narrowed. The height is then measured at the
        // resulting width.
        const int w = std::min(width, natW);
        child->measure(Gtk::Orientation::VERTICAL, w, minH, natH, mb, nb);
        if (sideBySide_) {
            // Centres each button vertically: one of 30 in a row of 40 starts at (40 - 30) / 2 =
            // 5.
            child->size_allocate(Gtk::Allocation(x, (height - natH) / 2, w, natH), -1);
            x += w + spacing;
        } else {
            child->size_allocate(Gtk::Allocation(0, y, w, natH), -1);
            y += natH + spacing;
        }
    }
}

// The panel.

BrowserSettingsPanel::BrowserSettingsPanel(std::shared_ptr<BrowserStore> store, AboutDetails about)
    : PanelCard(PanelCard::settingsInset),
      store_(std::move(store)),
      about_(std::move(about)),
      refresher_([this] { refresh(); }),
      life_(std::make_shared<BrowserSettingsPanel*>(this)) {
    add_css_class("settings-panel");
    set_spacing(panelSpacing);

    // The header row: the title, the badge lower than the title's top, the
    // close button at the trailing edge.
    auto* header = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
    header->set_valign(Gtk::Align::START);
    title_ = plainLabel("", AppTypography::largeTitle);
    title_->set_valign(Gtk::Align::START);
    header->append(*title_);
    beta_ = plainLabel("Beta", AppTypography::caption);
    beta_->add_css_class("settings-badge");
    beta_->set_valign(Gtk::Align::START);
    beta_->set_margin_top(6);
    header->append(*beta_);
    // An empty expanding box takes up the spare width and so pushes the close button to the
    // trailing edge.
    auto* gap = Gtk::make_managed<Gtk::Box>();
    gap->set_hexpand(true);
    header->append(*gap);
    close_ = makePanelCloseButton("", [this] { store_->dismissOverlay(); });
    close_->set_valign(Gtk::Align::START);
    header->append(*close_);
    append(*header);

    // The side list and the menu.
    list_ = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, sectionListSpacing);
    list_->set_size_request(SettingsSectionArea::listWidth, -1);
    // Rows and menu items are both created in the order of allSettingsSections. buildTexts() pairs
    // them by index, so the two loops must keep the same order and length.
    for (SettingsSection section : allSettingsSections) {
        auto* row = Gtk::make_managed<Gtk::Button>();
        row->add_css_class("settings-section-row");
        row->set_has_frame(false);
        row->set_focus_on_click(false);
        // The label starts empty and is filled by buildTexts(), which casts the button's child to
        // Gtk::Label; another kind of child would break that cast.
        row->set_child(*plainLabel(""));
        row->signal_clicked().connect([this, section] { selectSection(section); });
        list_->append(*row);
        rows_.push_back(row);
    }
    menu_ = Gtk::make_managed<Gtk::MenuButton>();
    exposeMenuButtonOnce(*menu_);
    menu_->set_has_frame(false);
    menu_->set_halign(Gtk::Align::START);
    menu_->set_valign(Gtk::Align::START);
    menu_->add_css_class("settings-section-menu");
    auto* popover = Gtk::make_managed<Gtk::Popover>();
    menuItems_ = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 2);
    for (SettingsSection section : allSettingsSections) {
        auto* item = Gtk::make_managed<Gtk::Button>();
        item->set_has_frame(false);
        item->set_child(*plainLabel(""));
        // A plain button inside a popover does not close it, so the popover is closed here before
        // the section changes.
        item->signal_clicked().connect([this, section, popover] {
            popover->popdown();
            selectSection(section);
        });
        menuItems_->append(*item);
    }
    popover->set_child(*menuItems_);
    menu_->set_popover(*popover);

    contentHolder_ = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL);
    contentHolder_->set_hexpand(true);
    contentHolder_->set_vexpand(true);
    area_ = Gtk::make_managed<SettingsSectionArea>(*list_, *menu_, *contentHolder_);
    append(*area_);

    // Preferences, sync and the update checker may each be absent; the panel then skips those
    // observers. The callbacks capture this, which is why their connections are kept for
    // disconnecting.
    if (auto preferences = store_->preferences()) {
        connections_.push_back(preferences->observeStored([this] { refresher_.request(); }));
        connections_.push_back(preferences->observeWarning([this] { refresher_.request(); }));
    }
    if (store_->sync) {
        connections_.push_back(store_->sync->observeStatus([this] { refresher_.request(); }));
        connections_.push_back(store_->sync->observeDevices([this] { refresher_.request(); }));
    }
    if (about_.updates)
        for (auto& c : about_.updates->observe([this] { refresher_.request(); })) connections_.push_back(c);
    // Texts are fixed when widgets are built, so running the updaters alone would leave the old
    // language in place. The flag makes the next refresh() rebuild them first.
    connections_.push_back(LanguageCenter::shared().observe([this] {
        textsStale_ = true;
        refresher_.request();
    }));
    // The GTK widget can be destroyed before the C++ object goes, so the callbacks are cut off
    // here too, before one could touch child widgets that no longer exist.
    signal_destroy().connect([this] {
        for (auto& c : connections_) c.disconnect();
        ticker_.disconnect();
        refresher_.cancel();
    });

    // The rows and menu items need their titles first; buildSection() then registers the updaters
    // and refresh() runs them to fill in the values.
    buildTexts();
    buildSection();
    refresh();
}

// Disconnecting a second time after the destroy handler is harmless. life_ is the last member and
// so the first one released, which lets weak pointers from lifeToken() expire before the other
// members go.
BrowserSettingsPanel::~BrowserSettingsPanel() {
    for (auto& c : connections_) c.disconnect();
    ticker_.disconnect();
}

// Indexes rows_ by the enum's value, so the values of SettingsSection must equal the positions in
// allSettingsSections.
Gtk::Button& BrowserSettingsPanel::sectionRow(SettingsSection section) {
    return *rows_[static_cast<std::size_t>(section)];
}

void BrowserSettingsPanel::selectSection(SettingsSection section) {
    // Picking the shown section again changes nothing, so its scroll position is kept.
    if (section == section_) return;
    section_ = section;
    buildSection();
    refresh();
}

void BrowserSettingsPanel::buildTexts() {
    setPlainText(*title_, localizedText("Settings", "Ayarlar"));
    const std::string closeLabel = localizedText("Close settings", "Ayarları kapat");
    setPanelCloseLabel(*close_, closeLabel);
    std::size_t index = 0;
    // Walks the menu items and rows_ together; index names the same section in both.
    for (Gtk::Widget* item = menuItems_->get_first_child(); item; item = item->get_next_sibling(), ++index) {
        const std::string title = settingsSectionTitle(allSettingsSections[index]);
        setPlainText(*static_cast<Gtk::Label*>(static_cast<Gtk::Button*>(item)->get_child()), title);
        setPlainText(*static_cast<Gtk::Label*>(rows_[index]->get_child()), title);
        setAccessibleLabel(*rows_[index], title);
    }
    setAccessibleLabel(*menu_, localizedText("Settings section", "Ayarlar bölümü"));
}

// A new scroller for the section: each section opens at its top.
void BrowserSettingsPanel::buildSection() {
    // The updaters point at controls inside the old scroller, so they go before it does. The
    // ticker is stopped for the same reason: it serves the section being left.
    updaters_.clear();
    ticker_.disconnect();
    // The old warning label goes with the scroller. Null stays in place when the new section gets
    // no warning line, as in About.
    warning_ = nullptr;
    if (scroller_) contentHolder_->remove(*scroller_);
    scroller_ = Gtk::make_managed<Gtk::ScrolledWindow>();
    // Without horizontal scrolling the content must fit the width, so long labels wrap; only the
    // height scrolls.
    scroller_->set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    // Passes the content's natural height upwards, so SettingsSectionArea can ask for the height
    // the section really wants.
    scroller_->set_propagate_natural_height(true);
    scroller_->set_hexpand(true);
    scroller_->set_vexpand(true);
    auto* content = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, contentSpacing);
    content->set_valign(Gtk::Align::START);
    content->set_margin_end(4);
    content->set_margin_bottom(12);
    content->append(*plainLabel(settingsSectionTitle(section_), AppTypography::title));

    auto* body = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, contentSpacing);
    const auto& preferences = store_->preferences();
    // Stands in for the section's body when the object it works on is absent, so the section can
    // still be opened.
    const auto unavailable = [&](const std::string& text) {
        auto* label = plainLabel(text, AppTypography::body);
        label->set_wrap(true);
        body->append(*label);
    };
    const std::string noSettings =
        localizedText("Settings are not available right now.", "Ayarlar şu anda kullanılamıyor.");
    // Four sections need preferences and Sync needs the sync object; About is built in any case.
    switch (section_) {
        case SettingsSection::general:
            preferences ? buildGeneral(*body, preferences) : unavailable(noSettings);
            break;
        case SettingsSection::downloads:
            preferences ? buildDownloads(*body, preferences) : unavailable(noSettings);
            break;
        case SettingsSection::privacy:
            preferences ? buildPrivacy(*body, preferences) : unavailable(noSettings);
            break;
        case SettingsSection::contextMenu:
            preferences ? buildContextMenu(*body, preferences) : unavailable(noSettings);
            break;
        case SettingsSection::sync:
            if (store_->sync)
                buildSync(*body, store_->sync);
            else
                unavailable(localizedText("Sync is not available right now.", "Eşitleme şu anda kullanılamıyor."));
            break;
        case SettingsSection::about:
            buildAbout(*body);
            break;
    }
    content->append(*body);

    // Depends on preferences rather than on the body above, so Sync shows the warning line even
    // when sync itself is absent.
    if (section_ != SettingsSection::about && preferences) {
        warning_ = plainLabel("", AppTypography::caption);
        warning_->set_wrap(true);
        warning_->add_css_class("settings-warning");
        content->append(*warning_);
        // Captures the shared pointer by value, so the preferences stay alive as long as this
        // updater does. With no warning the label is hidden and takes no space.
        updaters_.push_back([this, preferences] {
            const auto& text = preferences->warning();
            warning_->set_visible(text.has_value());
            setPlainText(*warning_, text.value_or(""));
        });
    }
    scroller_->set_child(*content);
    contentHolder_->append(*scroller_);

    // Marks the chosen row by style and font and, for assistive technology, by its selected state.
    // The others are reset in the same pass, so just one row stays marked.
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        const bool selected = allSettingsSections[i] == section_;
        if (selected)
            rows_[i]->add_css_class("selected-section");
        else
            rows_[i]->remove_css_class("selected-section");
        AppTypography::apply(*rows_[i]->get_child(), selected ? AppTypography::headline : AppTypography::body);
        gtk_accessible_update_state(GTK_ACCESSIBLE(rows_[i]->gobj()), GTK_ACCESSIBLE_STATE_SELECTED,
                                    selected ? TRUE : FALSE, -1);
    }
    auto* menuLabel = plainLabel(settingsSectionTitle(section_), AppTypography::headline);
    menu_->set_child(*menuLabel);
    // The menu's accessible name is fixed by buildTexts(), so the current section is given as its
    // value. The closing -1 ends the variable argument list.
    gtk_accessible_update_property(GTK_ACCESSIBLE(menu_->gobj()), GTK_ACCESSIBLE_PROPERTY_VALUE_TEXT,
                                   settingsSectionTitle(section_).c_str(), -1);
}

void BrowserSettingsPanel::refresh() {
    // This run does the work of a request still waiting, so that request is dropped.
    refresher_.cancel();
    // Has to come before the updaters run, because buildSection() replaces them. The flag is
    // cleared first, so the rebuild happens once per language change.
    if (textsStale_) {
        textsStale_ = false;
        buildTexts();
        buildSection();
    }
    if (appliedAppearance() == AppAppearance::dark)
        add_css_class("dark");
    else
        remove_css_class("dark");
    // Setting a control fires the same signal as a user's click. With the flag up the handlers do
    // not write, so a value just read from the settings is not stored again.
    updating_ = true;
    // An updater must not select or rebuild a section: that would clear updaters_ during this
    // loop.
    for (const auto& update : updaters_) update();
    updating_ = false;
}

// Passing none clears the message. The refresh is requested rather than run here.
void BrowserSettingsPanel::setFolderMessage(std::optional<std::string> message) {
    folderMessage_ = std::move(message);
    refresher_.request();
}

// Controls.

Gtk::Label* BrowserSettingsPanel::note(const std::string& text) {
    auto* label = plainLabel(text, AppTypography::caption);
    label->set_wrap(true);
    // Lets a long piece without spaces, such as a folder path, break inside the word instead of
    // widening the panel.
    label->set_wrap_mode(Pango::WrapMode::WORD_CHAR);
    label->set_xalign(0);
    label->add_css_class("dim-label");
    return label;
}

Gtk::Button* BrowserSettingsPanel::chip(const std::string& text, std::function<void()> action) {
    auto* button = Gtk::make_managed<Gtk::Button>();
    button->set_child(*plainLabel(text, AppTypography::chipLabel));
    setAccessibleLabel(*button, text);
    applyBrowserChipButtonStyle(*button);
    button->set_halign(Gtk::Align::START);
    button->signal_clicked().connect(std::move(action));
    return button;
}

// Builds a labelled switch whose state comes from read on each refresh and whose changes by the
// user go to write. The row is returned without a parent, so the caller has to append it.
Gtk::Widget* BrowserSettingsPanel::switchRow(const std::string& text, std::function<bool()> read,
                                             std::function<void(bool)> write, std::function<bool()> enabled) {
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 12);
    auto* toggle = Gtk::make_managed<Gtk::Switch>();
    toggle->set_valign(Gtk::Align::CENTER);
    auto* label = plainLabel(text, AppTypography::body);
    label->set_wrap(true);
    label->set_hexpand(true);
    row->append(*label);
    row->append(*toggle);
    setAccessibleLabel(*toggle, text);
    toggle->property_active().signal_changed().connect([this, toggle, write = std::move(write)] {
        if (!updating_) write(toggle->get_active());
    });
    updaters_.push_back([row, toggle, read = std::move(read), enabled = std::move(enabled)] {
        const bool value = read();
        // Setting only a differing value avoids needless change signals and animations.
        if (toggle->get_active() != value) toggle->set_active(value);
        // enabled may be empty, and the row then stays operable. Otherwise the label and switch
        // are greyed out together.
        if (enabled) row->set_sensitive(enabled());
    });
    return row;
}

// Works with zero-based positions in options: read returns the one to show and write receives the
// one chosen. For three options, picking the last calls write(2). Callers must keep the order of
// options in step with their own mapping.
Gtk::Widget* BrowserSettingsPanel::picker(const std::string& label, const std::vector<std::string>& options,
                                          std::function<unsigned()> read, std::function<void(unsigned)> write) {
    std::vector<Glib::ustring> texts(options.begin(), options.end());
    auto* dropDown = Gtk::make_managed<Gtk::DropDown>(Gtk::StringList::create(texts));
    exposeDropDownOnce(*dropDown);
    dropDown->set_halign(Gtk::Align::START);
    dropDown->set_size_request(std::min(pickerWidth, 160), -1);
    setAccessibleLabel(*dropDown, label);
    dropDown->property_selected().signal_changed().connect([this, dropDown, write = std::move(write)] {
        // A drop-down with nothing selected reports GTK_INVALID_LIST_POSITION, which is no option
        // and must not reach write.
        if (!updating_ && dropDown->get_selected() != GTK_INVALID_LIST_POSITION) write(dropDown->get_selected());
    });
    updaters_.push_back([dropDown, read = std::move(read)] {
        const unsigned value = read();
        if (dropDown->get_selected() != value) dropDown->set_selected(value);
    });
    return dropDown;
}

}  // namespace norvale
