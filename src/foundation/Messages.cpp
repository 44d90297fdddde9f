/*
 * Builds the sentences shown to the user around a run-time value such as a file name, host, count
 * or error text. A function here typically joins the full sentence twice, in English and in
 * Turkish, and hands both to localizedText(), which returns a copy of the one in use. The choice
 * is made at the call, so text already on screen stays in its old language until the caller asks
 * again. Values go in as given: only the words around them are translated.
 */
#include "foundation/Messages.hpp"

#include "foundation/Language.hpp"

namespace norvale {

namespace {
// Plain decimal digits, a minus sign when negative, no grouping.
std::string number(long long n) { return std::to_string(n); }

// A literal converts to a view without its closing null byte, so nothing but the visible
// characters reaches out.
void append(std::string& out, std::string_view piece) { out.append(piece); }

// Takes literals, strings and views in any mix. An integer does not convert to string_view, so a
// count must go through number() first: join("At most ", number(12), " tabs can be open.") gives
// "At most 12 tabs can be open."
template <class... Pieces>
std::string join(const Pieces&... pieces) {
    // The comma fold below runs from left to right, so the pieces keep their argument order. The
    // views are read only during this call, which is why a temporary from number() can be passed
    // directly.
    std::string out;
    (append(out, std::string_view(pieces)), ...);
    return out;
}
}  // namespace

// State files and storage
std::string preferencesPreservedMessage(std::string_view name) {
    // Both joins finish before localizedText() runs, and their temporaries last until it has
    // copied the chosen one, so the result never points into name.
    return localizedText(join("Preferences could not be read; preserved as ", name, ". Using defaults."),
                         join("Tercihler okunamadı; ", name, " olarak korundu. Varsayılanlar kullanılıyor."));
}

// The wording says that saving is off for this session, so it fits only when the caller has
// stopped writing preferences; after a file was set aside, preferencesPreservedMessage() is the
// one that fits.
std::string preferencesReadFailedMessage(std::string_view error) {
    return localizedText(join("Preferences could not be read; not saving this session: ", error),
                         join("Tercihler okunamadı; bu oturumda kaydedilmiyor: ", error));
}

std::string preferencesSaveFailedMessage(std::string_view error) {
    // error ends the sentence and no full stop follows it, so any closing punctuation has to come
    // from error itself.
    return localizedText(join("Preferences could not be saved: ", error),
                         join("Tercihler kaydedilemedi: ", error));
}

// Names no kind of file, unlike the preferences, session, history and bookmarks variants, so it
// can serve where the kind is already clear.
std::string unreadableFilePreservedMessage(std::string_view name) {
    return localizedText(join("The unreadable file was preserved as ", name, "."),
                         join("Okunamayan dosya ", name, " olarak korundu."));
}

// Tells the user two things the caller must have made true: the file is still there, and nothing
// is written for this session.
std::string sessionReadFailedMessage(std::string_view error) {
    return localizedText(join("The session could not be read; the file is preserved. This session is not being saved: ", error),
                         join("Oturum okunamadı; dosya korunuyor. Bu oturum kaydedilmiyor: ", error));
}

std::string sessionPreservedMessage(std::string_view name) {
    // Here name is the name the old file now has, not the one it was read from; the user needs it
    // to find the file again.
    return localizedText(join("The unreadable session was preserved as ", name, ". A new session was started."),
                         join("Okunamayan oturum ", name, " olarak korundu. Yeni oturum açıldı."));
}

std::string historyPreservedMessage(std::string_view name) {
    return localizedText(join("History could not be read; preserved as ", name, ". A new history was started."),
                         join("Geçmiş okunamadı; ", name, " olarak korundu. Yeni geçmiş başlatıldı."));
}

std::string historyReadFailedMessage(std::string_view error) {
    // As with preferences, a failed read is announced together with the stop in saving; a change
    // to that policy must change this text too.
    return localizedText(join("History could not be read; not saving this session: ", error),
                         join("Geçmiş okunamadı; bu oturumda kaydedilmiyor: ", error));
}

std::string historySaveFailedMessage(std::string_view error) {
    return localizedText(join("History could not be saved: ", error),
                         join("Geçmiş kaydedilemedi: ", error));
}

std::string historyDeleteFailedMessage(std::string_view error) {
    // Speaks of the file on disk, not of the entries in memory, so it makes no claim about what
    // the history still shows.
    return localizedText(join("The history file could not be deleted: ", error),
                         join("Geçmiş dosyası silinemedi: ", error));
}

std::string bookmarksPreservedMessage(std::string_view name) {
    return localizedText(join("Bookmarks could not be read; preserved as ", name, "."),
                         join("Yer imleri okunamadı; ", name, " olarak korundu."));
}

std::string bookmarksReadFailedMessage(std::string_view error) {
    // Unlike the history and preferences versions, this text says nothing about whether saving
    // goes on.
    return localizedText(join("Bookmarks could not be read: ", error),
                         join("Yer imleri okunamadı: ", error));
}

std::string downloadHistoryPreservedMessage(std::string_view name) {
    return localizedText(join("The download history could not be read; preserved as ", name, "."),
                         join("İndirme geçmişi okunamadı; ", name, " olarak korundu."));
}

std::string downloadHistorySaveFailedMessage(std::string_view error) {
    return localizedText(join("The download history could not be saved: ", error),
                         join("İndirme geçmişi kaydedilemedi: ", error));
}

std::string downloadFolderFailedMessage(std::string_view error) {
    return localizedText(join("The download folder could not be prepared: ", error),
                         join("İndirme klasörü hazırlanamadı: ", error));
}

std::string blockerRulesFailedMessage(std::string_view error) {
    return localizedText(join("Content blocker rules could not be loaded: ", error),
                         join("İçerik engelleyici kuralları yüklenemedi: ", error));
}

std::string syncPrepareFailedMessage(std::string_view error) {
    return localizedText(join("Sync could not be prepared: ", error),
                         join("Eşitleme hazırlanamadı: ", error));
}

std::string defaultBrowserFailedMessage(std::string_view error) {
    return localizedText(join("The default browser could not be changed: ", error),
                         join("Varsayılan tarayıcı değiştirilemedi: ", error));
}

// Also supplies the text of the settings and window variants at the end of the file, so a new
// wording here changes all three.
std::string folderSaveFailedMessage(std::string_view error) {
    return localizedText(join("The folder could not be saved: ", error),
                         join("Klasör kaydedilemedi: ", error));
}

std::string imageDownloadFailedMessage(std::string_view error) {
    return localizedText(join("The image could not be downloaded: ", error),
                         join("Görsel indirilemedi: ", error));
}

std::string imageSaveFailedMessage(std::string_view error) {
    return localizedText(join("The image could not be saved: ", error),
                         join("Görsel kaydedilemedi: ", error));
}


// Limits
std::string tabLimitMessage(long long n) {
    // n is the limit itself, not the number of tabs now open. The Turkish noun stays singular
    // after a number, so the same form fits any n.
    return localizedText(join("At most ", number(n), " tabs can be open."),
                         join("En fazla ", number(n), " sekme açılabilir."));
}

std::string windowLimitMessage(long long n) {
    return localizedText(join("At most ", number(n), " windows can be open."),
                         join("En fazla ", number(n), " pencere açılabilir."));
}

std::string pageLimitMessage(long long n) {
    return localizedText(join("At most ", number(n), " pages can be open."),
                         join("En fazla ", number(n), " sayfa açılabilir."));
}


// Notices after a command
std::string linkBookmarkedMessage(std::string_view title) {
    return localizedText(join("Link bookmarked: ", title),
                         join("Bağlantı yer imlerine eklendi: ", title));
}

std::string linkCopiedMessage(long long n) {
    // The sentence with the count is part of the text for any n, zero included; a caller that
    // wants no count needs another message.
    return localizedText(join("Link copied. ", number(n), " tracking parameters were dropped."),
                         join("Bağlantı kopyalandı. ", number(n), " izleme parametresi atıldı."));
}

std::string blockerTurnedOffMessage(std::string_view host) {
    // The English text puts host last and the Turkish one puts it first, which is why whole
    // sentences are joined for each language instead of filling one shared pattern.
    return localizedText(join("The content blocker was turned off for ", host, "."),
                         join(host, " için içerik engelleyici kapatıldı."));
}

std::string blockerTurnedOnMessage(std::string_view host) {
    return localizedText(join("The content blocker was turned on for ", host, "."),
                         join(host, " için içerik engelleyici açıldı."));
}

std::string imageSavedMessage(std::string_view name) {
    return localizedText(join("Image saved: ", name),
                         join("Görsel kaydedildi: ", name));
}

std::string bookmarksImportedMessage(long long n) {
    // n should count only the bookmarks really added, since the second sentence reports duplicates
    // as skipped.
    return localizedText(join(number(n), " bookmarks added. Duplicate addresses were skipped."),
                         join(number(n), " yer imi eklendi. Yinelenen adresler atlandı."));
}


// Titles, labels and lines
std::string saveImageToFolderTitle(std::string_view folder) {
    // The Turkish case ending sits on the word for folder, not on the name, so any folder name
    // fits without matching its vowels.
    return localizedText(join("Save Image to the ", folder, " Folder"),
                         join("Görseli ", folder, " Klasörüne Kaydet"));
}

std::string blockerOffForSiteTitle(std::string_view host) {
    return localizedText(join("Turn Off Blocking on This Site (", host, ")"),
                         join("Bu Sitede Engellemeyi Kapat (", host, ")"));
}

std::string blockerOnForSiteTitle(std::string_view host) {
    return localizedText(join("Turn On Blocking on This Site (", host, ")"),
                         join("Bu Sitede Engellemeyi Aç (", host, ")"));
}

// Same words as blockerOffForSiteTitle() but in sentence case; the two are separate strings, so a
// change of wording has to be made in both.
std::string blockerOffForSiteLabel(std::string_view host) {
    return localizedText(join("Turn off blocking on this site (", host, ")"),
                         join("Bu sitede engellemeyi kapat (", host, ")"));
}

std::string pageLoadedLine(std::string_view address) {
    return localizedText(join("— ", address, " loaded —"),
                         join("— ", address, " yüklendi —"));
}

std::string saveFolderMessage(std::string_view folder) {
    return localizedText(join("Save folder: ", folder),
                         join("Kayıt klasörü: ", folder));
}

std::string imageFolderMessage(std::string_view folder) {
    // Describes where right-clicked images go, while saveFolderMessage() gives a bare folder line;
    // the two are not interchangeable.
    return localizedText(join("Right-clicked images are saved to: ", folder),
                         join("Sağ tıkla kaydedilen görseller: ", folder));
}

std::string versionLine(std::string_view version) {
    return localizedText(join("Norvale · Version ", version),
                         join("Norvale · Sürüm ", version));
}

std::string savedToFolderMessage(std::string_view folder) {
    // folder is the name alone: both languages add their own word for folder, so passing "Pictures
    // folder" would say it twice.
    return localizedText(join("Saved to the ", folder, " folder"),
                         join(folder, " klasörüne kaydedildi"));
}

std::string siteCountLabel(long long n) {
    // number() adds no grouping, so 1200 reads "1200 sites" in English and "1200 site" in Turkish.
    return localizedText(join(number(n), " sites"),
                         join(number(n), " site"));
}

std::string deleteSiteDataLabel(std::string_view site) {
    // The English possessive is attached straight to site, while Turkish uses a separate word
    // after it, so site must come without trailing spaces or punctuation.
    return localizedText(join("Delete ", site, "'s data"),
                         join(site, " verisini sil"));
}

std::string addressErrorLabel(std::string_view text) {
    return localizedText(join("Address error: ", text),
                         join("Adres hatası: ", text));
}

std::string dragToMoveHint(std::string_view title) {
    return localizedText(join(title, " · Drag to move it"),
                         join(title, " · Taşımak için sürükleyin"));
}

std::string closeTabLabel(std::string_view title) {
    return localizedText(join("Close tab: ", title),
                         join("Sekmeyi kapat: ", title));
}

std::string pinnedTabLabel(std::string_view title) {
    return localizedText(join("Pinned tab: ", title),
                         join("Sabitlenmiş sekme: ", title));
}


// Prompts
std::string missingApplicationMessage(std::string_view scheme) {
    // scheme comes without its colon, which is added here: "mailto" reads "supports mailto:
    // links", and "mailto:" would show two colons.
    return localizedText(join("Install an application that supports ", scheme, ": links, then try again."),
                         join(scheme, ": bağlantılarını destekleyen bir uygulama yükleyip yeniden deneyin."));
}

std::string deleteSiteDataPrompt(std::string_view site) {
    // A question, so it belongs before the deletion; deleteSiteDataLabel() words the same action
    // as a command.
    return localizedText(join("Delete site data for ", site, "?"),
                         join(site, " site verileri silinsin mi?"));
}

std::string chooseFilePrompt(std::string_view site) {
    return localizedText(join(site, " wants you to choose a file."),
                         join(site, " dosya seçmenizi istiyor."));
}

std::string authenticationPrompt(std::string_view site) {
    return localizedText(join(site, " requires authentication"),
                         join(site, " kimlik doğrulaması istiyor"));
}

std::string devicePermissionPrompt(std::string_view site, std::string_view device) {
    // device is used unchanged in both sentences, so the caller must pass it in the interface
    // language. In Turkish it is the object of the verb and needs that ending, as "konumunuzu" has
    // in the location prompt.
    return localizedText(join(site, " wants to use ", device),
                         join(site, " ", device, " kullanmak istiyor"));
}

std::string locationPermissionPrompt(std::string_view site) {
    return localizedText(join(site, " wants to use your location"),
                         join(site, " konumunuzu kullanmak istiyor"));
}

std::string openInApplicationPrompt(std::string_view app, std::optional<std::string_view> site) {
    // An absent site and an empty one are treated alike, so the prompt never shows a gap where the
    // name should be. The presence test must come first, because site may be dereferenced only
    // when it holds a value.
    if (site && !site->empty())
        return localizedText(join("Allow ", *site, " to open this link in ", app, "?"),
                             join(*site, " bu bağlantıyı ", app, " uygulamasında açsın mı?"));
    // Without a site the question is only about the link and app: "Open this link in Mail?" for
    // app "Mail".
    return localizedText(join("Open this link in ", app, "?"),
                         join("Bu bağlantı ", app, " uygulamasında açılsın mı?"));
}

// Forwards so that the settings text stays equal to the general one; give it a body of its own
// only if the wording has to differ.
std::string settingsFolderSaveFailedMessage(std::string_view error) { return folderSaveFailedMessage(error); }
// Same text as the settings variant, through the same function, so the language is still chosen at
// each call.
std::string windowFolderSaveFailedMessage(std::string_view error) { return folderSaveFailedMessage(error); }

}  // namespace norvale
