// The Sync section: the sync switch, the service's status line, what is
// synced, a manual refresh, and the open pages of the other computers that
// share the sync folder, any of which opens here in a new tab.

#include "foundation/AddressRules.hpp"
#include "foundation/Language.hpp"
#include "foundation/Preferences.hpp"
#include "model/store/BrowserStore.hpp"
#include "panels/PanelText.hpp"
#include "panels/settings/BrowserSettingsPanel.hpp"
#include "panels/settings/SettingsTimes.hpp"
#include "services/sync/BrowserSync.hpp"

#include <glibmm/main.h>

namespace norvale {

namespace {

bool syncWanted(const BrowserSync& sync, const Preferences& preferences) {
    return sync.available() && preferences.stored().syncEnabled.value_or(true);
}

// Opens a synced page here when its address is a web address; anything else
// (a local file, another scheme, no address at all) does nothing.
void openSyncedPage(BrowserStore& store, const std::string& address) {
    if (const auto url = parseWebURL(address)) store.openTab(*url);
}

}  // namespace

void BrowserSettingsPanel::buildSync(Gtk::Box& body, const std::shared_ptr<BrowserSync>& sync) {
    const auto preferences = store_->preferences();
    const auto wanted = [sync, preferences] { return preferences && syncWanted(*sync, *preferences); };

    body.append(*switchRow(localizedText("Automatically sync bookmarks and open tabs with the sync folder",
                                         "Yer imlerini ve açık sekmeleri eşitleme klasörüyle otomatik eşitle"),
                           wanted,
                           [sync](bool on) {
                               sync->setSyncSwitch(on ? BrowserSync::SyncSwitch::on : BrowserSync::SyncSwitch::off);
                           },
                           [sync] { return sync->available(); }));

    auto* status = plainLabel("", AppTypography::body);
    status->set_wrap(true);
    status->set_wrap_mode(Pango::WrapMode::WORD_CHAR);
    status->set_xalign(0);
    body.append(*status);
    updaters_.push_back([status, sync] { setPlainText(*status, sync->status()); });

    body.append(*note(localizedText(
        "Tabs open, navigate and close automatically on computers that share the sync folder. Account sessions and "
        "passwords are not synced.",
        "Sekmeler eşitleme klasörünü paylaşan bilgisayarlarda otomatik açılır, adresleri güncellenir ve kapatılır. "
        "Hesap oturumları ve parolalar eşitlenmez.")));

    auto* refreshButton = chip(localizedText("Refresh Sync", "Eşitlemeyi Yenile"), [sync] { sync->syncNow(); });
    body.append(*refreshButton);
    updaters_.push_back([refreshButton, wanted] { refreshButton->set_visible(wanted()); });

    // One block per other computer, built anew only when the list changes;
    // the times since each one's last change are brought up to date on every
    // refresh, and the ticker below asks for one each second.
    auto* devicesBox = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 28);
    body.append(*devicesBox);
    struct Shown {
        std::vector<SyncedDevice> devices;
        std::vector<std::pair<Date, Gtk::Label*>> times;
    };
    auto shown = std::make_shared<Shown>();
    const std::weak_ptr<BrowserStore> weakStore = store_;
    updaters_.push_back([devicesBox, shown, sync, weakStore] {
        auto devices = sync->otherDevices();
        if (devices != shown->devices) {
            while (Gtk::Widget* child = devicesBox->get_first_child()) devicesBox->remove(*child);
            shown->times.clear();
            for (const auto& device : devices) {
                auto* block = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 12);
                block->append(*plainLabel(device.name, AppTypography::rowLabel));
                auto* time = plainLabel("", AppTypography::caption);
                block->append(*time);
                shown->times.emplace_back(device.updated, time);
                for (const auto& page : device.pages) {
                    auto* button = Gtk::make_managed<Gtk::Button>();
                    button->set_halign(Gtk::Align::START);
                    auto* label = plainLabel(page.title.empty() ? page.address : page.title, AppTypography::body);
                    label->set_wrap(true);
                    label->set_wrap_mode(Pango::WrapMode::WORD_CHAR);
                    label->set_lines(2);
                    label->set_ellipsize(Pango::EllipsizeMode::END);
                    label->set_xalign(0);
                    button->set_child(*label);
                    button->signal_clicked().connect([weakStore, address = page.address] {
                        if (const auto store = weakStore.lock()) openSyncedPage(*store, address);
                    });
                    block->append(*button);
                }
                devicesBox->append(*block);
            }
            shown->devices = std::move(devices);
        }
        devicesBox->set_visible(!shown->devices.empty());
        const Date now = Date::now();
        const AppLanguage language = LanguageCenter::shared().language();
        for (const auto& [updated, label] : shown->times) {
            const std::string text = relativeTimeText(updated, now, language);
            if (label->get_text().raw() != text) setPlainText(*label, text);
        }
    });
    ticker_ = Glib::signal_timeout().connect_seconds(
        [this] {
            refresher_.request();
            return true;
        },
        1);
}

}  // namespace norvale
