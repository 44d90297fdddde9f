/*
 * Turns two raw facts about a tab, its page address and its WebKit playback number, into small
 * enums, and those enums into interface text. Classifying and labelling are separate steps, so a
 * caller can keep the enum and ask for the label again after a language change. Nothing is stored
 * here.
 */
#include "foundation/PageStates.hpp"

#include "foundation/Language.hpp"
#include "foundation/UnicodeText.hpp"

namespace norvale {

PageSecurity classifyPageSecurity(const std::optional<WebAddress>& url, bool hasOnlySecureContent) {
    if (!url || url->scheme().empty()) return PageSecurity::unknown;
    // Lowercased so that "HTTPS" is classified like "https".
    const std::string scheme = lowercased(url->scheme());
    // The flag matters for https alone: an http page is insecure even when hasOnlySecureContent is
    // true.
    if (scheme == "https") return hasOnlySecureContent ? PageSecurity::secure : PageSecurity::mixed;
    if (scheme == "http") return PageSecurity::insecure;
    return PageSecurity::unknown;
}

std::string label(PageSecurity security) {
    switch (security) {
        case PageSecurity::unknown:
            return "Durum bilinmiyor";  // the same Turkish text in both languages
        case PageSecurity::secure:
            return localizedText("Connection is encrypted", "Bağlantı şifreli");
        case PageSecurity::mixed:
            return localizedText("Mixed content: parts of this page are unencrypted",
                                 "Karışık içerik: sayfanın bazı parçaları şifresiz");
        case PageSecurity::insecure:
            return localizedText("Unencrypted connection (HTTP)", "Şifresiz bağlantı (HTTP)");
    }
    // Reached only with a value outside the enum. The switch has no default, so a compiler can
    // warn when a new case lacks a text.
    return {};
}

TabMedia tabMediaFromPlaybackState(int state) {
    switch (state) {
        case 1:
            return TabMedia::playing;
        case 2:
            return TabMedia::paused;
        case 3:
            return TabMedia::suspended;
        default:
            return TabMedia::silent;
    }
}

std::string label(TabMedia media) {
    switch (media) {
        case TabMedia::silent:
            return "Ortam yok.";  // the same Turkish text in both languages
        case TabMedia::playing:
            return localizedText("Media is playing. Click to stop it.", "Ortam çalıyor. Durdurmak için tıklayın.");
        case TabMedia::paused:
            return localizedText("Media is paused.", "Ortam duraklatıldı.");
        case TabMedia::suspended:
            return localizedText("Media was stopped. Click to resume it.",
                                 "Ortam durduruldu. Devam ettirmek için tıklayın.");
    }
    return {};
}

}  // namespace norvale
