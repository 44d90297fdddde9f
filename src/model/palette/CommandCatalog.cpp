/*
 * Builds the list of commands the palette can offer for one window. A single pass appends entries
 * in a fixed order, testing the facts in Context as it goes, and gives each a title, a shortcut or
 * hint, and the action it carries. Nothing is kept between calls, so the list has to be built
 * again when the window's state or the interface language changes. The order matters beyond looks:
 * CommandPalette::results keeps it and stops after eight matches.
 */
#include "model/palette/CommandCatalog.hpp"

#include "foundation/Language.hpp"
#include "foundation/Messages.hpp"
#include "model/ShortcutLabels.hpp"

namespace norvale {

// Shortcut labels come from the one shortcut table, the same in both
// languages. Commands without a key carry a hint instead.
std::vector<PaletteCommand> CommandCatalog::commands(const Context& context) {
    using K = BrowserCommand::Kind;
    std::vector<PaletteCommand> out;
    // Room for the longest list, so it is built without reallocating: 12 entries that need no
    // condition, 10 for a page, 3 for history, and one each for reopening a tab, downloads and the
    // site exception.
    out.reserve(28);
    // A kind without a label gives an empty detail, not an error, so an entry without a key passes
    // a hint in place of this call.
    const auto keys = [](BrowserCommand::Kind kind) { return shortcutLabel(kind).value_or(""); };
    // The last argument converts implicitly to PaletteAction, from a command kind or from one of
    // the palette's own action structs.
    const auto add = [&out](const char* id, std::string title, std::string detail, PaletteAction action) {
        out.push_back({id, std::move(title), std::move(detail), std::move(action)});
    };

    add("cmd.tabMap", "Tab Map", keys(K::tabMap), K::tabMap);
    add("cmd.openFile", localizedText("Open File…", "Dosya Aç…"), keys(K::openFile), K::openFile);
    add("cmd.newTab", localizedText("New Tab", "Yeni Sekme"), keys(K::newTab), K::newTab);
    add("cmd.newWindow", localizedText("New Window", "Yeni Pencere"), keys(K::newWindow), K::newWindow);
    add("cmd.address", localizedText("Address or Search", "Adres veya Ara"), keys(K::address), K::address);
    add("cmd.topbar", localizedText("Pin / Release Tab Topbar", "Sekme Üst Çubuğunu Sabitle / Serbest Bırak"),
        keys(K::toggleTopbar), K::toggleTopbar);
    add("cmd.sidebar", localizedText("Toggle Sidebar", "Kenar Çubuğunu Aç/Kapat"), keys(K::sidebar), K::sidebar);
    add("cmd.bookmarks", localizedText("Bookmarks / Import", "Yer İmleri / İçe Aktar"),
        localizedText("Favorites and folders", "Favoriler ve klasörler"), K::bookmarks);
    // Ninth in the list. A blank query shows the first eight commands and so ends at bookmarks;
    // this one appears once its title is typed.
    add("cmd.settings", localizedText("Settings", "Ayarlar"), keys(K::settings), K::settings);

    if (context.hasPage) {
        add("cmd.bookmarkPage", localizedText("Bookmark This Page", "Bu Sayfayı Yer İmlerine Kaydet"), keys(K::bookmarkPage),
            K::bookmarkPage);
        add("cmd.find", localizedText("Find in Page", "Sayfada Bul"), keys(K::find), K::find);
        add("cmd.reload", localizedText("Reload", "Yeniden Yükle"), keys(K::reload), K::reload);
        add("cmd.back", localizedText("Back", "Geri"), keys(K::back), K::back);
        add("cmd.forward", localizedText("Forward", "İleri"), keys(K::forward), K::forward);
        add("cmd.print", localizedText("Print or Save as PDF", "Yazdır veya PDF Olarak Kaydet"), keys(K::printPage),
            K::printPage);
        add("cmd.zoomIn", localizedText("Zoom In", "Yakınlaştır"), keys(K::zoomIn), K::zoomIn);
        add("cmd.zoomOut", localizedText("Zoom Out", "Uzaklaştır"), keys(K::zoomOut), K::zoomOut);
        add("cmd.zoomReset", localizedText("Actual Size", "Gerçek Boyut"), keys(K::zoomReset), K::zoomReset);
        add("cmd.closeTab", localizedText("Close Tab", "Sekmeyi Kapat"), keys(K::closeTab), K::closeTab);
    }
    if (context.closedTabCount > 0)
        add("cmd.reopen", localizedText("Reopen Closed Tab", "Kapatılan Sekmeyi Aç"), keys(K::reopenClosedTab),
            K::reopenClosedTab);
    if (context.hasDownloads)
        add("cmd.downloads", localizedText("Downloads", "İndirmeler"), keys(K::downloads), K::downloads);
    if (context.hasHistory) {
        add("cmd.history", localizedText("Show History", "Geçmişi Göster"), keys(K::history), K::history);
        add("cmd.clearHistory", localizedText("Clear History", "Geçmişi Temizle"),
            localizedText("Deletes every record", "Tüm kayıtları siler"), PaletteAction::ClearHistory{});
        // The title names the change about to be made, but the action carries no target state, so
        // the two agree only while historyRecording is current.
        add("cmd.toggleHistory",
            context.historyRecording ? localizedText("Stop Keeping History", "Geçmiş Tutmayı Kapat")
                                     : localizedText("Start Keeping History", "Geçmiş Tutmayı Aç"),
            localizedText("Privacy", "Gizlilik"), PaletteAction::ToggleHistoryRecording{});
    }
    add("cmd.siteData", localizedText("Privacy and Site Data", "Gizlilik ve Site Verisi"),
        localizedText("Cookies and cache", "Çerez ve önbellek"), K::siteData);
    add("cmd.toggleBlocker",
        context.blockerEnabled ? localizedText("Turn Off Content Blocker", "İçerik Engelleyiciyi Kapat")
                               : localizedText("Turn On Content Blocker", "İçerik Engelleyiciyi Aç"),
        localizedText("All sites", "Tüm siteler"), PaletteAction::ToggleBlocker{});
    // Depends on the host alone, not on hasPage or blockerEnabled. The action holds its own copy
    // of the host, so it still names the site in the title if the window has moved to another page
    // before it runs.
    if (context.currentHost) {
        const std::string& host = *context.currentHost;
        add("cmd.blockerSite",
            context.blockedOnCurrentSite ? blockerOffForSiteTitle(host) : blockerOnForSiteTitle(host),
            localizedText("Site exception", "Site istisnası"), PaletteAction::ToggleBlockerForSite{host});
    }
    add("cmd.fullScreen", localizedText("Toggle Full Screen", "Tam Ekran Aç/Kapat"), keys(K::fullScreen), K::fullScreen);
    return out;
}

}  // namespace norvale
