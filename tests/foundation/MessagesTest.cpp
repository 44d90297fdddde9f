/*
 * Holds the exact wording of the message builders in English and Turkish as one table and checks
 * each entry in both languages. A row pairs a deferred call with its two expected sentences. The
 * test sets the shared LanguageCenter to English, runs the call, switches to Turkish and runs the
 * same call again. Most values passed in are short markers such as E, N or 64, so that one landing
 * in the wrong place shows up in the comparison. The language setting outlives the test, which
 * therefore ends by going back to English.
 */
#include "foundation/Language.hpp"
#include "foundation/Messages.hpp"

#include <gtest/gtest.h>

#include <functional>

using namespace norvale;

namespace {

// One expected message. The call is stored as a function, not as a finished string, because its
// text depends on the language in force when it runs, and the test runs it once per language.
struct Row {
    // Only labels failures. It tells apart rows that use the same builder, such as linkCopied and
    // linkCopiedNegative, so keep it distinct.
    const char* name;
    // Takes no arguments, so builders with different parameters fit one column: each lambda fixes
    // its own values, for instance the number 64 for tabLimitMessage, or Mail and s.test for
    // openInApplicationPrompt.
    std::function<std::string()> build;
    // The whole text is compared, so spaces and punctuation count. The valueUnchanged row expects
    // two spaces after the colon, one from the sentence and one from the start of the value.
    const char* english;
    // The value may sit elsewhere than in the English text: missingApplication with an empty value
    // starts with the colon here but has it in mid-sentence there. Passed values are not
    // translated, which is why devicePermission expects "the camera" inside a Turkish sentence.
    const char* turkish;
};

// Every builder, each with values that show where they land in both sentences.
const std::vector<Row>& catalogue() {
    // Built on the first call and then kept. Rows are written by hand, so a new builder is covered
    // only once it has a row here. Some rows pin edge cases: a count of 1 keeps the fixed English
    // wording, as in "1 sites"; -12345 appears with its sign and without digit grouping; and an
    // empty site gives the same shorter question as leaving the site out. Three folder-failure
    // rows expect identical texts because they call three separate builders, each of which has to
    // be checked.
    static const std::vector<Row> rows = {
        {"preferencesPreserved", [] { return preferencesPreservedMessage("P.json"); },
         "Preferences could not be read; preserved as P.json. Using defaults.",
         "Tercihler okunamadı; P.json olarak korundu. Varsayılanlar kullanılıyor."},
        {"preferencesReadFailed", [] { return preferencesReadFailedMessage("E"); },
         "Preferences could not be read; not saving this session: E", "Tercihler okunamadı; bu oturumda kaydedilmiyor: E"},
        {"preferencesSaveFailed", [] { return preferencesSaveFailedMessage("E"); }, "Preferences could not be saved: E",
         "Tercihler kaydedilemedi: E"},
        {"unreadableFilePreserved", [] { return unreadableFilePreservedMessage("N"); },
         "The unreadable file was preserved as N.", "Okunamayan dosya N olarak korundu."},
        {"sessionReadFailed", [] { return sessionReadFailedMessage("E"); },
         "The session could not be read; the file is preserved. This session is not being saved: E",
         "Oturum okunamadı; dosya korunuyor. Bu oturum kaydedilmiyor: E"},
        {"sessionPreserved", [] { return sessionPreservedMessage("N"); },
         "The unreadable session was preserved as N. A new session was started.",
         "Okunamayan oturum N olarak korundu. Yeni oturum açıldı."},
        {"historyPreserved", [] { return historyPreservedMessage("N"); },
         "History could not be read; preserved as N. A new history was started.",
         "Geçmiş okunamadı; N olarak korundu. Yeni geçmiş başlatıldı."},
        {"historyReadFailed", [] { return historyReadFailedMessage("E"); },
         "History could not be read; not saving this session: E", "Geçmiş okunamadı; bu oturumda kaydedilmiyor: E"},
        {"historySaveFailed", [] { return historySaveFailedMessage("E"); }, "History could not be saved: E",
         "Geçmiş kaydedilemedi: E"},
        {"historyDeleteFailed", [] { return historyDeleteFailedMessage("E"); },
         "The history file could not be deleted: E", "Geçmiş dosyası silinemedi: E"},
        {"bookmarksPreserved", [] { return bookmarksPreservedMessage("N"); },
         "Bookmarks could not be read; preserved as N.", "Yer imleri okunamadı; N olarak korundu."},
        {"bookmarksReadFailed", [] { return bookmarksReadFailedMessage("E"); }, "Bookmarks could not be read: E",
         "Yer imleri okunamadı: E"},
        {"downloadHistoryPreserved", [] { return downloadHistoryPreservedMessage("N"); },
         "The download history could not be read; preserved as N.", "İndirme geçmişi okunamadı; N olarak korundu."},
        {"downloadHistorySaveFailed", [] { return downloadHistorySaveFailedMessage("E"); },
         "The download history could not be saved: E", "İndirme geçmişi kaydedilemedi: E"},
        {"downloadFolderFailed", [] { return downloadFolderFailedMessage("E"); },
         "The download folder could not be prepared: E", "İndirme klasörü hazırlanamadı: E"},
        {"blockerRulesFailed", [] { return blockerRulesFailedMessage("E"); },
         "Content blocker rules could not be loaded: E", "İçerik engelleyici kuralları yüklenemedi: E"},
        {"syncPrepareFailed", [] { return syncPrepareFailedMessage("E"); }, "Sync could not be prepared: E",
         "Eşitleme hazırlanamadı: E"},
        {"defaultBrowserFailed", [] { return defaultBrowserFailedMessage("E"); },
         "The default browser could not be changed: E", "Varsayılan tarayıcı değiştirilemedi: E"},
        {"folderSaveFailed", [] { return folderSaveFailedMessage("E"); }, "The folder could not be saved: E",
         "Klasör kaydedilemedi: E"},
        {"settingsFolderSaveFailed", [] { return settingsFolderSaveFailedMessage("E"); },
         "The folder could not be saved: E", "Klasör kaydedilemedi: E"},
        {"windowFolderSaveFailed", [] { return windowFolderSaveFailedMessage("E"); }, "The folder could not be saved: E",
         "Klasör kaydedilemedi: E"},
        {"imageDownloadFailed", [] { return imageDownloadFailedMessage("E"); }, "The image could not be downloaded: E",
         "Görsel indirilemedi: E"},
        {"imageSaveFailed", [] { return imageSaveFailedMessage("E"); }, "The image could not be saved: E",
         "Görsel kaydedilemedi: E"},
        {"tabLimit", [] { return tabLimitMessage(64); }, "At most 64 tabs can be open.", "En fazla 64 sekme açılabilir."},
        {"windowLimit", [] { return windowLimitMessage(64); }, "At most 64 windows can be open.",
         "En fazla 64 pencere açılabilir."},
        {"pageLimit", [] { return pageLimitMessage(64); }, "At most 64 pages can be open.",
         "En fazla 64 sayfa açılabilir."},
        {"linkBookmarked", [] { return linkBookmarkedMessage("T"); }, "Link bookmarked: T",
         "Bağlantı yer imlerine eklendi: T"},
        {"linkCopied", [] { return linkCopiedMessage(3); }, "Link copied. 3 tracking parameters were dropped.",
         "Bağlantı kopyalandı. 3 izleme parametresi atıldı."},
        {"linkCopiedNegative", [] { return linkCopiedMessage(-12345); },
         "Link copied. -12345 tracking parameters were dropped.", "Bağlantı kopyalandı. -12345 izleme parametresi atıldı."},
        {"blockerTurnedOff", [] { return blockerTurnedOffMessage("a.test"); },
         "The content blocker was turned off for a.test.", "a.test için içerik engelleyici kapatıldı."},
        {"blockerTurnedOn", [] { return blockerTurnedOnMessage("a.test"); },
         "The content blocker was turned on for a.test.", "a.test için içerik engelleyici açıldı."},
        {"imageSaved", [] { return imageSavedMessage("N.png"); }, "Image saved: N.png", "Görsel kaydedildi: N.png"},
        {"bookmarksImported", [] { return bookmarksImportedMessage(1); },
         "1 bookmarks added. Duplicate addresses were skipped.", "1 yer imi eklendi. Yinelenen adresler atlandı."},
        {"saveImageToFolder", [] { return saveImageToFolderTitle("Pictures"); }, "Save Image to the Pictures Folder",
         "Görseli Pictures Klasörüne Kaydet"},
        {"blockerOffForSiteTitle", [] { return blockerOffForSiteTitle("h"); }, "Turn Off Blocking on This Site (h)",
         "Bu Sitede Engellemeyi Kapat (h)"},
        {"blockerOnForSiteTitle", [] { return blockerOnForSiteTitle("h"); }, "Turn On Blocking on This Site (h)",
         "Bu Sitede Engellemeyi Aç (h)"},
        {"blockerOffForSiteLabel", [] { return blockerOffForSiteLabel("h"); }, "Turn off blocking on this site (h)",
         "Bu sitede engellemeyi kapat (h)"},
        {"pageLoadedLine", [] { return pageLoadedLine("https://a.test/"); }, "\u2014 https://a.test/ loaded \u2014",
         "\u2014 https://a.test/ yüklendi \u2014"},
        {"saveFolder", [] { return saveFolderMessage("F"); }, "Save folder: F", "Kayıt klasörü: F"},
        {"imageFolder", [] { return imageFolderMessage("F"); }, "Right-clicked images are saved to: F",
         "Sağ tıkla kaydedilen görseller: F"},
        {"versionLine", [] { return versionLine("1.2"); }, "Norvale \u00b7 Version 1.2", "Norvale \u00b7 Sürüm 1.2"},
        {"savedToFolder", [] { return savedToFolderMessage("F"); }, "Saved to the F folder", "F klasörüne kaydedildi"},
        {"siteCount", [] { return siteCountLabel(1); }, "1 sites", "1 site"},
        {"deleteSiteDataLabel", [] { return deleteSiteDataLabel("s"); }, "Delete s's data", "s verisini sil"},
        {"addressError", [] { return addressErrorLabel("X"); }, "Address error: X", "Adres hatası: X"},
        {"dragToMove", [] { return dragToMoveHint("T"); }, "T \u00b7 Drag to move it", "T \u00b7 Taşımak için sürükleyin"},
        {"closeTab", [] { return closeTabLabel("T"); }, "Close tab: T", "Sekmeyi kapat: T"},
        {"pinnedTab", [] { return pinnedTabLabel("T"); }, "Pinned tab: T", "Sabitlenmiş sekme: T"},
        {"openInAppWithSite", [] { return openInApplicationPrompt("Mail", "s.test"); },
         "Allow s.test to open this link in Mail?", "s.test bu bağlantıyı Mail uygulamasında açsın mı?"},
        {"openInAppEmptySite", [] { return openInApplicationPrompt("Mail", ""); }, "Open this link in Mail?",
         "Bu bağlantı Mail uygulamasında açılsın mı?"},
        {"openInAppNoSite", [] { return openInApplicationPrompt("Mail"); }, "Open this link in Mail?",
         "Bu bağlantı Mail uygulamasında açılsın mı?"},
        {"missingApplication", [] { return missingApplicationMessage(""); },
         "Install an application that supports : links, then try again.",
         ": bağlantılarını destekleyen bir uygulama yükleyip yeniden deneyin."},
        {"deleteSiteDataPrompt", [] { return deleteSiteDataPrompt("s"); }, "Delete site data for s?",
         "s site verileri silinsin mi?"},
        {"chooseFile", [] { return chooseFilePrompt("s"); }, "s wants you to choose a file.",
         "s dosya seçmenizi istiyor."},
        {"authentication", [] { return authenticationPrompt("s"); }, "s requires authentication",
         "s kimlik doğrulaması istiyor"},
        {"devicePermission", [] { return devicePermissionPrompt("s", "the camera"); }, "s wants to use the camera",
         "s the camera kullanmak istiyor"},
        {"locationPermission", [] { return locationPermissionPrompt("s"); }, "s wants to use your location",
         "s konumunuzu kullanmak istiyor"},
        // Values are inserted exactly as passed.
        {"valueUnchanged", [] { return linkBookmarkedMessage(" <b>\u2014</b> "); }, "Link bookmarked:  <b>\u2014</b> ",
         "Bağlantı yer imlerine eklendi:  <b>\u2014</b> "},
    };
    // The reference stays valid after the return because the table is static.
    return rows;
}

// Walks the table once and switches language twice per row, so a builder that kept its first text
// would fail the Turkish comparison.
TEST(MessagesTest, EveryBuilderInBothLanguages) {
    // The checks inside are EXPECT and not ASSERT, so a wrong sentence does not stop the loop and
    // one run reports every mismatch.
    for (const auto& row : catalogue()) {
        // Adds the row's name to failures until the end of this pass. Without it they would all
        // point at the same two lines below.
        SCOPED_TRACE(row.name);
        // Needed on each pass, since the previous row left the language at Turkish.
        LanguageCenter::shared().setLanguage(AppLanguage::en);
        // The builder returns a std::string, so this compares characters and not pointers.
        EXPECT_EQ(row.build(), row.english);
        LanguageCenter::shared().setLanguage(AppLanguage::tr);
        // Calls the builder afresh; the language is the only thing that has changed since the
        // English check.
        EXPECT_EQ(row.build(), row.turkish);
    }
    // This test has no fixture to restore the language, so it does so itself. Otherwise later
    // tests in the same process would start in Turkish.
    LanguageCenter::shared().setLanguage(AppLanguage::en);
}

}  // namespace
