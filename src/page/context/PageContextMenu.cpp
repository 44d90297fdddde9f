/*
 * Builds the browser's sections of a page's context menu from a constant table and the state of
 * the moment. A command passes through three filters in pageContextSections(): whether the system
 * can do it, whether it applies to the target and tab, and whether the settings show it, the last
 * skipped while Shift is held. What remains gets its title from menuTitle(), which prefers wording
 * that names the state and otherwise takes the table's. The settings list draws its texts from the
 * same table. Nothing is kept between calls, so each opening reflects the target and state passed
 * in.
 */
#include "page/context/PageContextMenu.hpp"

#include "foundation/Language.hpp"
#include "foundation/Messages.hpp"

#include <algorithm>
#include <array>
#include <string_view>

namespace norvale {

namespace {

using Item = PageContextItem;
using Group = PageContextGroup;

// Both languages sit side by side as views of literals, which lets the table be a compile-time
// constant. The choice between them is made in text(), at each call, so no language is fixed in
// the table.
struct TextPair {
    std::string_view english;
    std::string_view turkish;
    std::string text() const { return localizedText(english, turkish); }
};

// One row per command, in declaration order: its group, its menu title (for
// the three whose title names the state, the title without it), and its name
// and description in the settings list.
struct ItemRow {
    Item item;
    Group group;
    TextPair menuTitle;
    TextPair settingsTitle;
    TextPair detail;
};

constexpr std::array<ItemRow, 21> kItems{{
    {Item::linkBackgroundTab,
     Group::link,
     {"Open Link in the Background", "Bağlantıyı Arka Planda Aç"},
     {"Open link in the background", "Bağlantıyı arka planda aç"},
     {"The page you are reading stays where it is.", "Okuduğunuz sayfa yerinde kalır."}},
    {Item::linkNewWindow,
     Group::link,
     {"Open Link in a New Window", "Bağlantıyı Yeni Pencerede Aç"},
     {"Open link in a new window", "Bağlantıyı yeni pencerede aç"},
     {"The link opens in a separate window.", "Bağlantı ayrı bir pencerede açılır."}},
    {Item::linkPrivateWindow,
     Group::link,
     {"Open Link in a Private Window", "Bağlantıyı Gizli Pencerede Aç"},
     {"Open link in a private window", "Bağlantıyı gizli pencerede aç"},
     {"A window that leaves no history and no cookies.", "Geçmiş ve çerez bırakmayan pencere."}},
    {Item::linkBookmark,
     Group::link,
     {"Bookmark Link", "Bağlantıyı Yer İmlerine Ekle"},
     {"Bookmark link", "Bağlantıyı yer imlerine ekle"},
     {"The link's text is saved as the title.", "Bağlantı metni başlık olarak kaydedilir."}},
    {Item::linkCopyClean,
     Group::link,
     {"Copy Link Cleanly", "Bağlantıyı Temiz Kopyala"},
     {"Copy link cleanly", "Bağlantıyı temiz kopyala"},
     {"Tracking codes like utm_ and fbclid are dropped.", "utm_, fbclid ve benzeri izleme kodları atılır."}},
    {Item::linkQRCode,
     Group::link,
     {"Show Link as a QR Code", "Bağlantıyı QR Kod Olarak Göster"},
     {"Show link as a QR code", "Bağlantıyı QR kod olarak göster"},
     {"An on-screen QR code, to carry the link to a phone.", "Telefona aktarmak için ekranda QR kod."}},
    {Item::imageSearch,
     Group::image,
     {"Search by Image", "Görselle Görsel Arama"},
     {"Search by image", "Görselle görsel arama"},
     {"The image is sent to the image search service you chose.",
      "Görsel, seçtiğiniz görsel arama servisine gönderilir."}},
    {Item::imageSave,
     Group::image,
     {"Save Image to Desktop\u2026", "Görseli Masaüstüne Kaydet\u2026"},
     {"Save image to folder", "Görseli klasöre kaydet"},
     {"The folder is chosen once, on first use, and not asked for again.",
      "İlk kullanımda klasör bir kez seçilir, sonra sormaz."}},
    {Item::mediaPictureInPicture,
     Group::media,
     {"Put Video in Picture in Picture", "Videoyu Resim İçinde Resim Yap"},
     {"Put video in Picture in Picture", "Videoyu resim içinde resme al"},
     {"The same command as the one in WebKit's own video menu.", "WebKit'in kendi video menüsündeki komutun aynısı."}},
    // There is no translation panel of the system: the selection opens at
    // the chosen search engine's translation page.
    {Item::selectionTranslate,
     Group::selection,
     {"Translate Selection", "Seçimi Çevir"},
     {"Translate selection", "Seçimi çevir"},
     {"Opens the selection in a new tab at your search engine's translation page.",
      "Seçimi, arama motorunuzun çeviri sayfasında yeni sekmede açar."}},
    {Item::pageBack,
     Group::page,
     {"Back", "Geri"},
     {"Back", "Geri"},
     {"One step back in page history.", "Sayfa geçmişinde bir geri."}},
    {Item::pageForward,
     Group::page,
     {"Forward", "İleri"},
     {"Forward", "İleri"},
     {"One step forward in page history.", "Sayfa geçmişinde bir ileri."}},
    {Item::pageReload,
     Group::page,
     {"Reload", "Yeniden Yükle"},
     {"Reload", "Yeniden yükle"},
     {"The same as Ctrl+R.", "Ctrl+R ile aynı."}},
    {Item::pagePrint,
     Group::page,
     {"Print or Save as PDF", "Yazdır veya PDF Olarak Kaydet"},
     {"Print or save as PDF", "Yazdır veya PDF olarak kaydet"},
     {"The system print panel, saving as PDF included.", "Sistem yazdırma paneli, PDF kaydı dahil."}},
    {Item::pagePalette,
     Group::page,
     {"Command Palette", "Komut Paleti"},
     {"Command palette", "Komut paleti"},
     {"Opens the Ctrl+K command palette.", "Ctrl+K komut paletini açar."}},
    {Item::pageReopenClosed,
     Group::page,
     {"Reopen Closed Tab", "Kapatılan Sekmeyi Aç"},
     {"Reopen closed tab", "Kapatılan sekmeyi aç"},
     {"The most recently closed tabs are listed in a submenu.", "Son kapatılan sekmeler alt menüde listelenir."}},
    {Item::developerConsole,
     Group::developer,
     {"Open Console", "Konsolu Aç"},
     {"Open console", "Konsolu aç"},
     {"The page's console output and a JavaScript line.", "Sayfanın console çıktısı ve JavaScript satırı."}},
    {Item::developerReloadFromOrigin,
     Group::developer,
     {"Reload (bypassing cache)", "Yeniden Yükle (önbelleksiz)"},
     {"Reload (bypassing cache)", "Yeniden yükle (önbelleksiz)"},
     {"Loads from the server, skipping the cache.", "Önbelleği atlayarak sunucudan yükler."}},
    {Item::developerMobileView,
     Group::developer,
     {"View as Mobile", "Mobil Olarak Görüntüle"},
     {"View as mobile", "Mobil olarak görüntüle"},
     {"Reloads in mobile content mode with an iPhone identity.",
      "Mobil içerik modu ve iPhone kimliğiyle yeniden yükler."}},
    {Item::developerSiteBlocker,
     Group::developer,
     {"Content Blocker on This Site", "Bu Sitede İçerik Engelleyici"},
     {"Content blocker on this site", "Bu sitede içerik engelleyici"},
     {"Turns an exception on or off for this site only.", "Yalnızca bu site için istisna açar veya kapatır."}},
    {Item::developerInspector,
     Group::developer,
     {"Open Developer Tools", "Geliştirici Araçlarını Aç"},
     {"Open developer tools", "Geliştirici araçlarını aç"},
     {"Adds Inspect Element to WebKit's menu.", "Öğeyi İncele'yi WebKit'in menüsüne ekler."}},
}};

// Proves at compile time that each row's position equals its item's numeric value, which is what
// row() indexes by. A row left out of the braces would leave a zeroed last row, whose item is 0
// instead of 20, and the build stops. The size comparison stops it too when an item is added to
// EnumNames without a row here.
constexpr bool rowsFollowDeclarationOrder() {
    for (std::size_t i = 0; i < kItems.size(); ++i)
        if (static_cast<std::size_t>(kItems[i].item) != i) return false;
    return kItems.size() == EnumNames<Item>::values.size();
}
static_assert(rowsFollowDeclarationOrder());

// Indexes without a bounds check. The assertion above covers the declared items; a number cast to
// Item from outside that range must not reach this.
const ItemRow& row(Item item) { return kItems[static_cast<std::size_t>(item)]; }

// The first test of each command: whether it applies to this target and state
// before the settings have their say.
bool applies(Item item, const PageContextTarget& target, const PageContextState& state) {
    switch (item) {
        case Item::linkBackgroundTab:
        case Item::linkNewWindow:
        case Item::linkPrivateWindow:
        case Item::linkCopyClean:
        case Item::linkQRCode:
            return target.linkURL.has_value();
        // Needs a link and a place to keep it, so it can be absent while the other link commands
        // are listed.
        case Item::linkBookmark:
            return target.linkURL.has_value() && state.hasBookmarks;
        case Item::imageSearch:
        case Item::imageSave:
            return target.imageURL.has_value();
        case Item::mediaPictureInPicture:
            return target.media == PageContextTarget::Media::video;
        case Item::selectionTranslate:
            return !target.selection.empty();
        case Item::pageBack:
            return state.canGoBack;
        case Item::pageForward:
            return state.canGoForward;
        // These three apply whatever was clicked, so the page section is missing only when the
        // settings hide them and no other page command is left.
        case Item::pageReload:
        case Item::pagePrint:
        case Item::pagePalette:
            return true;
        case Item::pageReopenClosed:
            return !state.closedTabs.empty();
        case Item::developerConsole:
            return state.developerToolsEnabled;
        // True here does not list them in the ordinary menu: shownBySettings() still holds both
        // back while the developer commands are off, unless Shift is held.
        case Item::developerReloadFromOrigin:
        case Item::developerMobileView:
            return true;
        case Item::developerSiteBlocker:
            return state.host && !state.host->empty();
        case Item::developerInspector:
            // The engine's own menu carries "Inspect Element" while the
            // developer commands are on.
            return !state.developerToolsEnabled;
    }
    return false;
}

// The settings' choices, which Shift overrides.
bool shownBySettings(Item item, const PageContextState& state) {
    // Comes before the look at hiddenItems, so no setting can list this item. Together with
    // applies() it means the command appears only with Shift held and the developer commands off.
    if (item == Item::developerInspector) return false;
    if (group(item) == PageContextGroup::developer && !state.developerToolsEnabled) return false;
    // Hidden commands are stored by raw name, not by number, so reordering the enum keeps a
    // person's choices while renaming a raw value loses them. A stored name that matches no item
    // hides nothing.
    return !state.hiddenItems.contains(std::string(rawValue(item)));
}

// Takes tabs from the front of closedTabs, so that list must already be newest first: 14 closed
// tabs give the first 10, and 3 give all 3.
std::vector<ClosedTabSummary> childrenOf(Item item, const PageContextState& state) {
    if (item != Item::pageReopenClosed) return {};
    const auto count = std::min(state.closedTabs.size(), kMaximumReopenMenuTabs);
    return {state.closedTabs.begin(), state.closedTabs.begin() + static_cast<std::ptrdiff_t>(count)};
}

}  // namespace

PageContextGroup group(PageContextItem item) { return row(item).group; }

// Tested apart from the settings, so holding Shift does not bring this command back even over a
// video.
bool isAvailable(PageContextItem item) { return item != Item::mediaPictureInPicture; }

// For a link on a page without a host, with no history, bookmarks or closed tabs, nothing hidden
// and the developer commands off, this gives a link section of five entries and a page section of
// three. Holding Shift adds a developer section with the reload that bypasses the cache, the
// mobile view and the inspector.
std::vector<PageContextSection> pageContextSections(const PageContextTarget& target, const PageContextState& state,
                                                    ShiftKey shift) {
    std::vector<PageContextSection> sections;
    for (const PageContextGroup g : allCases<PageContextGroup>()) {
        PageContextSection section{g, {}, std::nullopt};
        // Walks all items again for each group, so the entries of a section follow the items' own
        // order and the table needs no grouping of its rows.
        for (const Item item : allCases<Item>()) {
            if (group(item) != g || !isAvailable(item) || !applies(item, target, state)) continue;
            // Shift lifts only the settings' choices. The tests above still hold, so a link
            // command never shows without a link.
            if (shift == ShiftKey::notHeld && !shownBySettings(item, state)) continue;
            section.entries.push_back({item, menuTitle(item, state), childrenOf(item, state)});
        }
        // Keeps the promise that a section has entries, so the caller never draws an empty group
        // or submenu.
        if (section.entries.empty()) continue;
        // Only the developer group is folded into a submenu, and only in the ordinary menu. With
        // Shift held its entries stand directly in the menu like those of the other groups.
        if (g == PageContextGroup::developer && shift == ShiftKey::notHeld)
            section.submenuTitle = localizedText("Developer", "Geliştirici");
        sections.push_back(std::move(section));
    }
    return sections;
}

// A case that finds nothing to name breaks out of the switch and ends at the table's title, so
// each item gets a text whatever the state lacks.
std::string menuTitle(PageContextItem item, const PageContextState& state) {
    switch (item) {
        case Item::imageSave:
            // An empty folder name counts as none, which avoids a title with a gap where the name
            // belongs; the table's Desktop wording is used instead.
            if (state.imageFolderName && !state.imageFolderName->empty())
                return saveImageToFolderTitle(*state.imageFolderName);
            break;
        case Item::developerMobileView:
            // The title names what a click would do, not what is on now: in the mobile view it
            // offers the desktop one.
            if (state.mobileView) return localizedText("View as Desktop", "Masaüstü Olarak Görüntüle");
            break;
        case Item::developerSiteBlocker:
            // The title offers the opposite of the current state: blocking on for the host gives
            // the title for turning it off. In menus built above the host is present, because
            // applies() drops the item without one; the check serves direct callers.
            if (state.host && !state.host->empty())
                return state.blockedOnHost ? blockerOffForSiteTitle(*state.host) : blockerOnForSiteTitle(*state.host);
            break;
        default:
            break;
    }
    return row(item).menuTitle.text();
}

// The parameter hides the group() function inside this body, so an item's group cannot be looked
// up here without qualifying the name.
std::string title(PageContextGroup group) {
    switch (group) {
        case PageContextGroup::link:
            return localizedText("Link", "Bağlantı");
        case PageContextGroup::image:
            return localizedText("Image", "Görsel");
        case PageContextGroup::media:
            return localizedText("Video and audio", "Video ve ses");
        case PageContextGroup::selection:
            return localizedText("Selected text", "Seçili metin");
        case PageContextGroup::page:
            return localizedText("Page", "Sayfa");
        case PageContextGroup::developer:
            return localizedText("Developer", "Geliştirici");
    }
    return {};
}

// Takes no state, so the settings list shows one fixed name per item even where the menu title
// changes with the host, folder or view.
std::string settingsTitle(PageContextItem item) { return row(item).settingsTitle.text(); }

std::string detail(PageContextItem item) { return row(item).detail.text(); }

// Only a title of zero length gets the placeholder; one made of spaces is returned as it is.
std::string reopenMenuTitle(const ClosedTabSummary& tab) {
    if (!tab.title.empty()) return tab.title;
    return localizedText("Untitled tab", "Başlıksız sekme");
}

}  // namespace norvale
