// The Right-Click section: the developer tools switch, one switch per page
// menu command by group, and the folder that right-clicked images go to.

#include "foundation/GObjectHolder.hpp"
#include "foundation/Language.hpp"
#include "foundation/Messages.hpp"
#include "foundation/Preferences.hpp"
#include "model/store/BrowserStore.hpp"
#include "page/context/PageContextMenu.hpp"
#include "panels/PanelText.hpp"
#include "panels/settings/BrowserSettingsPanel.hpp"
#include "services/downloads/DownloadDestinations.hpp"

namespace norvale {

namespace {

// The order here is the order of the blocks in the section. A group missing from this array gets
// no switches at all.
constexpr PageContextGroup kGroups[] = {PageContextGroup::link,      PageContextGroup::image,
                                        PageContextGroup::media,     PageContextGroup::selection,
                                        PageContextGroup::page,      PageContextGroup::developer};

Gtk::Box* block(int spacing) {
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, spacing);
    box->set_halign(Gtk::Align::FILL);
    return box;
}

// A preference that was never stored counts as on. The switch itself and the developer group both
// ask here, so they cannot disagree about the default.
bool developerToolsOn(const Preferences& preferences) {
    return preferences.stored().developerToolsEnabled.value_or(true);
}

// The image folder line: the stored folder's name, resolved afresh each time.
std::string imageFolderLine(const Bytes& bookmark) {
    // A bookmark can be stored and still not resolve; the line then asks for a new choice instead
    // of naming a folder that cannot be found.
    const auto folder = resolveFolderBookmark(bookmark);
    if (!folder) return localizedText("Choose the image save folder again.", "Görsel kayıt klasörünü yeniden seçin.");
    // GLib returns a newly allocated string, which the holder frees. For a folder
    // /home/user/Pictures the name is Pictures.
    GMallocHolder<char> name(g_path_get_basename(folder->c_str()));
    return imageFolderMessage(name.get());
}

}  // namespace

// Lays out the developer tools switch, the explanation, one block per command group and the image
// folder. The callbacks share `preferences` by value, so they keep it alive and read the stored
// state anew whenever they are called.
void BrowserSettingsPanel::buildContextMenu(Gtk::Box& body, const std::shared_ptr<Preferences>& preferences) {
    {
        auto* box = block(12);
        box->append(*switchRow(localizedText("Developer tools", "Geliştirici araçları"),
                               [preferences] { return developerToolsOn(*preferences); },
                               [this, preferences](bool on) {
                                   // The preference is written before the store is told to apply
                                   // it, so that applying starts from the new value.
                                   preferences->setDeveloperToolsEnabled(on);
                                   store_->applyDeveloperTools();
                               }));
        box->append(*note(localizedText(
            "When on, Inspect Element is added to WebKit's menu, a Developer submenu appears in the right-click "
            "menu, and the page's console output is captured. When off, the capture script is never added to the "
            "page; the change takes effect on open pages after a reload.",
            "Açıkken WebKit'in menüsüne Öğeyi İncele eklenir, sağ tık menüsünde Geliştirici alt menüsü görünür ve "
            "sayfanın console çıktısı yakalanır. Kapatıldığında yakalama betiği sayfaya hiç eklenmez; değişiklik "
            "açık sayfalarda yeniden yüklemeden sonra geçerli olur.")));
        body.append(*box);
    }
    {
        auto* box = block(12);
        box->append(*plainLabel(localizedText("Commands shown in the menu", "Menüde görünecek komutlar"),
                                AppTypography::rowLabel));
        box->append(*note(localizedText(
            "If you hold Shift while right-clicking, what you switched off here and the developer commands appear "
            "anyway. A command only shows up where it can act: link commands on a link, image commands on an image.",
            "Shift basılı tutarak sağ tıklarsanız burada kapattıklarınız ve geliştirici komutları yine görünür. Bir "
            "komut yalnızca çalışabildiği yerde çıkar: bağlantı komutları bağlantıda, görsel komutları görselde.")));
        body.append(*box);
    }
    for (PageContextGroup g : kGroups) {
        std::vector<PageContextItem> items;
        // Takes the commands of this group that are available, in the order of the EnumNames
        // table. developerInspector is passed over and so gets no switch here.
        for (const auto& [item, raw] : EnumNames<PageContextItem>::values)
            if (group(item) == g && item != PageContextItem::developerInspector && isAvailable(item))
                items.push_back(item);
        // A group with no command left gets no block, which avoids a heading with nothing under
        // it.
        if (items.empty()) continue;
        auto* box = block(12);
        box->append(*plainLabel(title(g), AppTypography::rowLabel));
        // Stays empty except for the developer group, whose rows follow the developer tools switch
        // through it. An empty function therefore means that the row has no such condition.
        std::function<bool()> enabled;
        if (g == PageContextGroup::developer) enabled = [preferences] { return developerToolsOn(*preferences); };
        for (PageContextItem item : items) {
            auto* entry = block(4);
            // `item` is captured by value, so each pair of callbacks keeps its own command after
            // the loop has moved on.
            entry->append(*switchRow(
                settingsTitle(item), [preferences, item] { return preferences->isContextMenuItemVisible(item); },
                [preferences, item](bool on) { preferences->setContextMenuItemVisible(item, on); }, enabled));
            entry->append(*note(detail(item)));
            box->append(*entry);
        }
        body.append(*box);
    }
    {
        // Shown only while a folder is stored.
        auto* box = block(12);
        // Starts empty; the updater below writes the text.
        auto* line = plainLabel("", AppTypography::body);
        line->set_wrap(true);
        // Allows a break inside a word, so a long folder name without spaces does not force the
        // panel wider.
        line->set_wrap_mode(Pango::WrapMode::WORD_CHAR);
        line->set_xalign(0);
        box->append(*line);
        // Clears the stored bookmark and does not touch the widgets; the block disappears when the
        // updater below next runs.
        box->append(*chip(localizedText("Reset the Image Folder", "Görsel Klasörünü Sıfırla"),
                          [preferences] { preferences->setImageDirectoryBookmark(std::nullopt); }));
        updaters_.push_back([box, line, preferences] {
            // This is a reference into the stored preferences, used only within this one run. Text
            // is written only when a bookmark exists, since an empty optional must not be
            // dereferenced.
            const auto& bookmark = preferences->stored().imageDirectoryBookmark;
            box->set_visible(bookmark.has_value());
            if (bookmark) setPlainText(*line, imageFolderLine(*bookmark));
        });
        body.append(*box);
    }
}

}  // namespace norvale
