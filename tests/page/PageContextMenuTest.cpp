#include "page/context/PageContextMenu.hpp"

#include "foundation/Language.hpp"

#include <gtest/gtest.h>

#include <functional>

using namespace norvale;
using Item = PageContextItem;
using Group = PageContextGroup;

namespace {

class PageContextMenuTest : public ::testing::Test {
protected:
    void TearDown() override { LanguageCenter::shared().setLanguage(AppLanguage::en); }
};

PageContextTarget target(std::function<void(PageContextTarget&)> edit = {}) {
    PageContextTarget t;
    t.capturedAt = 1;
    if (edit) edit(t);
    return t;
}

// The state of an ordinary tab: developer commands on, a page host, nothing
// hidden, no history, no closed tabs.
PageContextState state(std::function<void(PageContextState&)> edit = {}) {
    PageContextState s;
    s.developerToolsEnabled = true;
    s.host = "example.com";
    if (edit) edit(s);
    return s;
}

std::vector<ClosedTabSummary> closedTabs(int count) {
    std::vector<ClosedTabSummary> tabs;
    for (int i = 0; i < count; ++i) tabs.push_back({Uuid::random(), "Tab " + std::to_string(i)});
    return tabs;
}

// "group<submenu>: item item | group: item".
std::string outline(const std::vector<PageContextSection>& sections) {
    std::string out;
    for (const auto& section : sections) {
        if (!out.empty()) out += " | ";
        out += rawValue(section.group);
        if (section.submenuTitle) out += "<" + *section.submenuTitle + ">";
        out += ":";
        EXPECT_FALSE(section.entries.empty());
        for (const auto& entry : section.entries) out += " " + std::string(rawValue(entry.item));
    }
    return out;
}

const std::string kPage = "page: pageReload pagePrint pagePalette";

TEST_F(PageContextMenuTest, SectionsFollowTheTargetTheStateAndShift) {
    const auto link = target([](auto& t) { t.linkURL = "https://example.com/a"; });
    const std::string kLinkFive = "link: linkBackgroundTab linkNewWindow linkPrivateWindow linkCopyClean linkQRCode";
    struct Case {
        const char* name;
        PageContextTarget target;
        PageContextState state;
        ShiftKey shift;
        std::string expected;
    };
    const Case cases[] = {
        {"empty target, ordinary tab", target(), state(), ShiftKey::notHeld,
         kPage + " | developer<Developer>: developerConsole developerReloadFromOrigin developerMobileView "
                 "developerSiteBlocker"},
        {"developer commands off", target(), state([](auto& s) { s.developerToolsEnabled = false; }), ShiftKey::notHeld,
         kPage},
        {"developer commands off, Shift", target(), state([](auto& s) { s.developerToolsEnabled = false; }),
         ShiftKey::held,
         kPage + " | developer: developerReloadFromOrigin developerMobileView developerSiteBlocker developerInspector"},
        {"developer commands on, Shift", target(), state(), ShiftKey::held,
         kPage + " | developer: developerConsole developerReloadFromOrigin developerMobileView developerSiteBlocker"},
        {"no host", target(), state([](auto& s) { s.host.reset(); }), ShiftKey::notHeld,
         kPage + " | developer<Developer>: developerConsole developerReloadFromOrigin developerMobileView"},
        {"empty host", target(), state([](auto& s) { s.host = ""; }), ShiftKey::notHeld,
         kPage + " | developer<Developer>: developerConsole developerReloadFromOrigin developerMobileView"},
        {"the default state (no window)", target(), PageContextState{}, ShiftKey::notHeld, kPage},
        {"history both ways, closed tabs", target(), state([](auto& s) {
             s.canGoBack = s.canGoForward = true;
             s.closedTabs = closedTabs(1);
             s.developerToolsEnabled = false;
         }),
         ShiftKey::notHeld, "page: pageBack pageForward pageReload pagePrint pagePalette pageReopenClosed"},
        {"only back", target(), state([](auto& s) {
             s.canGoBack = true;
             s.developerToolsEnabled = false;
         }),
         ShiftKey::notHeld, "page: pageBack pageReload pagePrint pagePalette"},
        {"link", link, state([](auto& s) { s.developerToolsEnabled = false; }), ShiftKey::notHeld,
         kLinkFive + " | " + kPage},
        {"link with bookmarks", link, state([](auto& s) {
             s.developerToolsEnabled = false;
             s.hasBookmarks = true;
         }),
         ShiftKey::notHeld,
         "link: linkBackgroundTab linkNewWindow linkPrivateWindow linkBookmark linkCopyClean linkQRCode | " + kPage},
        {"link, QR code hidden", link, state([](auto& s) {
             s.developerToolsEnabled = false;
             s.hiddenItems = {"linkQRCode", "pagePrint", "notAnItem"};
         }),
         ShiftKey::notHeld,
         "link: linkBackgroundTab linkNewWindow linkPrivateWindow linkCopyClean | page: pageReload pagePalette"},
        {"link, QR code hidden, Shift", link, state([](auto& s) {
             s.hiddenItems = {"linkQRCode", "pagePrint"};
         }),
         ShiftKey::held,
         kLinkFive + " | " + kPage +
             " | developer: developerConsole developerReloadFromOrigin developerMobileView developerSiteBlocker"},
        {"every link item hidden", link, state([](auto& s) {
             s.developerToolsEnabled = false;
             s.hiddenItems = {"linkBackgroundTab", "linkNewWindow", "linkPrivateWindow",
                              "linkBookmark",      "linkCopyClean", "linkQRCode"};
         }),
         ShiftKey::notHeld, kPage},
        {"every developer item hidden", target(), state([](auto& s) {
             s.hiddenItems = {"developerConsole", "developerReloadFromOrigin", "developerMobileView",
                              "developerSiteBlocker"};
         }),
         ShiftKey::notHeld, kPage},
        {"inspector hidden changes nothing", target(), state([](auto& s) {
             s.developerToolsEnabled = false;
             s.hiddenItems = {"developerInspector"};
         }),
         ShiftKey::notHeld, kPage},
        {"image", target([](auto& t) { t.imageURL = "https://example.com/p.png"; }),
         state([](auto& s) { s.developerToolsEnabled = false; }), ShiftKey::notHeld,
         "image: imageSearch imageSave | " + kPage},
        // The web engine has no Picture in Picture: a video gives no entry, even
        // with Shift held.
        {"video", target([](auto& t) {
             t.media = PageContextTarget::Media::video;
             t.mediaURL = "https://example.com/v.webm";
         }),
         state([](auto& s) { s.developerToolsEnabled = false; }), ShiftKey::held,
         kPage + " | developer: developerReloadFromOrigin developerMobileView developerSiteBlocker developerInspector"},
        {"audio", target([](auto& t) { t.media = PageContextTarget::Media::audio; }),
         state([](auto& s) { s.developerToolsEnabled = false; }), ShiftKey::notHeld, kPage},
        {"selection", target([](auto& t) { t.selection = "words"; }),
         state([](auto& s) { s.developerToolsEnabled = false; }), ShiftKey::notHeld,
         "selection: selectionTranslate | " + kPage},
        {"link text without a link", target([](auto& t) { t.linkText = "Read more"; }), state([](auto& s) {
             s.developerToolsEnabled = false;
             s.hasBookmarks = true;
         }),
         ShiftKey::notHeld, kPage},
        {"linked image with a selection", target([](auto& t) {
             t.linkURL = "https://example.com/a";
             t.imageURL = "https://example.com/p.png";
             t.selection = "words";
         }),
         state([](auto& s) {
             s.hiddenItems = {"linkBackgroundTab", "imageSearch"};
         }),
         ShiftKey::notHeld,
         "link: linkNewWindow linkPrivateWindow linkCopyClean linkQRCode | image: imageSave | selection: "
         "selectionTranslate | " +
             kPage +
             " | developer<Developer>: developerConsole developerReloadFromOrigin developerMobileView "
             "developerSiteBlocker"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(outline(pageContextSections(c.target, c.state, c.shift)), c.expected);
    }
}

TEST_F(PageContextMenuTest, ReopenEntryListsTheTenNewestClosedTabs) {
    const auto entryOf = [](const std::vector<ClosedTabSummary>& tabs) {
        const auto sections =
            pageContextSections(target(), state([&](auto& s) { s.closedTabs = tabs; }), ShiftKey::notHeld);
        EXPECT_EQ(sections.at(0).group, Group::page);
        return sections.at(0).entries.back();
    };
    const auto fourteen = closedTabs(14);
    const auto entry = entryOf(fourteen);
    EXPECT_EQ(entry.item, Item::pageReopenClosed);
    EXPECT_EQ(entry.children, std::vector<ClosedTabSummary>(fourteen.begin(), fourteen.begin() + 10));

    const auto three = closedTabs(3);
    EXPECT_EQ(entryOf(three).children, three);

    // Only the reopen entry carries children.
    for (const auto& section : pageContextSections(target([](auto& t) { t.linkURL = "https://a.example/"; }),
                                                   state([&](auto& s) { s.closedTabs = three; }), ShiftKey::held))
        for (const auto& e : section.entries)
            EXPECT_EQ(e.children.empty(), e.item != Item::pageReopenClosed) << rawValue(e.item);
}

TEST_F(PageContextMenuTest, MenuTitlesInBothLanguages) {
    const auto plain = state();
    struct Case {
        Item item;
        PageContextState state;
        const char* english;
        const char* turkish;
    };
    const Case cases[] = {
        {Item::linkBackgroundTab, plain, "Open Link in the Background", "Bağlantıyı Arka Planda Aç"},
        {Item::linkNewWindow, plain, "Open Link in a New Window", "Bağlantıyı Yeni Pencerede Aç"},
        {Item::linkPrivateWindow, plain, "Open Link in a Private Window", "Bağlantıyı Gizli Pencerede Aç"},
        {Item::linkBookmark, plain, "Bookmark Link", "Bağlantıyı Yer İmlerine Ekle"},
        {Item::linkCopyClean, plain, "Copy Link Cleanly", "Bağlantıyı Temiz Kopyala"},
        {Item::linkQRCode, plain, "Show Link as a QR Code", "Bağlantıyı QR Kod Olarak Göster"},
        {Item::imageSearch, plain, "Search by Image", "Görselle Görsel Arama"},
        {Item::imageSave, plain, "Save Image to Desktop\u2026", "Görseli Masaüstüne Kaydet\u2026"},
        {Item::imageSave, state([](auto& s) { s.imageFolderName = ""; }), "Save Image to Desktop\u2026",
         "Görseli Masaüstüne Kaydet\u2026"},
        {Item::imageSave, state([](auto& s) { s.imageFolderName = "Pictures"; }), "Save Image to the Pictures Folder",
         "Görseli Pictures Klasörüne Kaydet"},
        {Item::mediaPictureInPicture, plain, "Put Video in Picture in Picture", "Videoyu Resim İçinde Resim Yap"},
        {Item::selectionTranslate, plain, "Translate Selection", "Seçimi Çevir"},
        {Item::pageBack, plain, "Back", "Geri"},
        {Item::pageForward, plain, "Forward", "İleri"},
        {Item::pageReload, plain, "Reload", "Yeniden Yükle"},
        {Item::pagePrint, plain, "Print or Save as PDF", "Yazdır veya PDF Olarak Kaydet"},
        {Item::pagePalette, plain, "Command Palette", "Komut Paleti"},
        {Item::pageReopenClosed, plain, "Reopen Closed Tab", "Kapatılan Sekmeyi Aç"},
        {Item::developerConsole, plain, "Open Console", "Konsolu Aç"},
        {Item::developerReloadFromOrigin, plain, "Reload (bypassing cache)", "Yeniden Yükle (önbelleksiz)"},
        {Item::developerMobileView, plain, "View as Mobile", "Mobil Olarak Görüntüle"},
        {Item::developerMobileView, state([](auto& s) { s.mobileView = true; }), "View as Desktop",
         "Masaüstü Olarak Görüntüle"},
        {Item::developerSiteBlocker, plain, "Turn On Blocking on This Site (example.com)",
         "Bu Sitede Engellemeyi Aç (example.com)"},
        {Item::developerSiteBlocker, state([](auto& s) { s.blockedOnHost = true; }),
         "Turn Off Blocking on This Site (example.com)", "Bu Sitede Engellemeyi Kapat (example.com)"},
        {Item::developerSiteBlocker, state([](auto& s) {
             s.host = "";
             s.blockedOnHost = true;
         }),
         "Content Blocker on This Site", "Bu Sitede İçerik Engelleyici"},
        {Item::developerInspector, plain, "Open Developer Tools", "Geliştirici Araçlarını Aç"},
    };
    std::set<Item> covered;
    for (const auto& c : cases) {
        SCOPED_TRACE(rawValue(c.item));
        covered.insert(c.item);
        LanguageCenter::shared().setLanguage(AppLanguage::en);
        EXPECT_EQ(menuTitle(c.item, c.state), c.english);
        LanguageCenter::shared().setLanguage(AppLanguage::tr);
        EXPECT_EQ(menuTitle(c.item, c.state), c.turkish);
    }
    EXPECT_EQ(covered.size(), allCases<Item>().size());

    // Entries and the developer submenu are titled in the language of the
    // moment the menu is built.
    const auto link = target([](auto& t) { t.linkURL = "https://example.com/"; });
    LanguageCenter::shared().setLanguage(AppLanguage::tr);
    auto sections = pageContextSections(link, plain, ShiftKey::notHeld);
    EXPECT_EQ(sections.front().entries.front().title, "Bağlantıyı Arka Planda Aç");
    EXPECT_EQ(sections.back().submenuTitle, "Geliştirici");
    LanguageCenter::shared().setLanguage(AppLanguage::en);
    sections = pageContextSections(link, plain, ShiftKey::notHeld);
    EXPECT_EQ(sections.front().entries.front().title, "Open Link in the Background");
    EXPECT_EQ(sections.back().submenuTitle, "Developer");
}

TEST_F(PageContextMenuTest, SettingsTextsAreWholeAndNameThisSystem) {
    EXPECT_EQ(allCases<Group>(), (std::vector<Group>{Group::link, Group::image, Group::media, Group::selection,
                                                     Group::page, Group::developer}));
    const std::pair<Group, std::pair<const char*, const char*>> groups[] = {
        {Group::link, {"Link", "Bağlantı"}},
        {Group::image, {"Image", "Görsel"}},
        {Group::media, {"Video and audio", "Video ve ses"}},
        {Group::selection, {"Selected text", "Seçili metin"}},
        {Group::page, {"Page", "Sayfa"}},
        {Group::developer, {"Developer", "Geliştirici"}},
    };
    for (const auto& [g, texts] : groups) {
        LanguageCenter::shared().setLanguage(AppLanguage::en);
        EXPECT_EQ(title(g), texts.first);
        LanguageCenter::shared().setLanguage(AppLanguage::tr);
        EXPECT_EQ(title(g), texts.second);
    }

    // The items' settings texts where this system differs from the one the
    // texts were first written for: keys as GTK labels them, the system's
    // print panel, translation in a tab.
    struct Case {
        Item item;
        const char* english;
        const char* turkish;
    };
    const Case details[] = {
        {Item::pageReload, "The same as Ctrl+R.", "Ctrl+R ile aynı."},
        {Item::pagePalette, "Opens the Ctrl+K command palette.", "Ctrl+K komut paletini açar."},
        {Item::pagePrint, "The system print panel, saving as PDF included.",
         "Sistem yazdırma paneli, PDF kaydı dahil."},
        {Item::selectionTranslate, "Opens the selection in a new tab at your search engine's translation page.",
         "Seçimi, arama motorunuzun çeviri sayfasında yeni sekmede açar."},
        {Item::linkCopyClean, "Tracking codes like utm_ and fbclid are dropped.",
         "utm_, fbclid ve benzeri izleme kodları atılır."},
    };
    for (const auto& c : details) {
        LanguageCenter::shared().setLanguage(AppLanguage::en);
        EXPECT_EQ(detail(c.item), c.english);
        LanguageCenter::shared().setLanguage(AppLanguage::tr);
        EXPECT_EQ(detail(c.item), c.turkish);
    }

    for (const Item item : allCases<Item>()) {
        SCOPED_TRACE(rawValue(item));
        LanguageCenter::shared().setLanguage(AppLanguage::en);
        const std::string english[] = {settingsTitle(item), detail(item)};
        LanguageCenter::shared().setLanguage(AppLanguage::tr);
        const std::string turkish[] = {settingsTitle(item), detail(item)};
        for (const auto& text : {english[0], english[1], turkish[0], turkish[1]}) {
            EXPECT_FALSE(text.empty());
            for (const char* foreign : {"macOS", "\u2318", "Safari", "Finder"})
                EXPECT_EQ(text.find(foreign), std::string::npos) << text;
        }
        EXPECT_NE(english[1], turkish[1]);
    }
    EXPECT_EQ(settingsTitle(Item::developerMobileView), "Mobil olarak görüntüle");
}

TEST_F(PageContextMenuTest, AvailabilityActionsAndClosedTabTitles) {
    for (const Item item : allCases<Item>())
        EXPECT_EQ(isAvailable(item), item != Item::mediaPictureInPicture) << rawValue(item);

    const Uuid id = Uuid::random();
    EXPECT_EQ(PageContextAction::item(Item::pageBack), PageContextAction::item(Item::pageBack));
    EXPECT_NE(PageContextAction::item(Item::pageBack), PageContextAction::item(Item::pageForward));
    EXPECT_EQ(PageContextAction::reopenClosedTab(id), PageContextAction::reopenClosedTab(id));
    EXPECT_NE(PageContextAction::reopenClosedTab(id), PageContextAction::reopenClosedTab(Uuid::random()));
    EXPECT_EQ(PageContextAction::item(Item::pageBack).command(), Item::pageBack);
    EXPECT_FALSE(PageContextAction::item(Item::pageBack).closedTabID());
    EXPECT_EQ(PageContextAction::reopenClosedTab(id).closedTabID(), id);
    EXPECT_FALSE(PageContextAction::reopenClosedTab(id).command());

    EXPECT_EQ(reopenMenuTitle({id, "News"}), "News");
    EXPECT_EQ(reopenMenuTitle({id, ""}), "Untitled tab");
    LanguageCenter::shared().setLanguage(AppLanguage::tr);
    EXPECT_EQ(reopenMenuTitle({id, ""}), "Başlıksız sekme");
}

}  // namespace
