/*
 * Checks the functions that turn raw page state into what the interface shows. An address and a
 * secure-content flag become a security class, a playback number becomes a media state, and both
 * results have labels in English and Turkish. The labels depend on the language held by the shared
 * LanguageCenter, so the label test has to put English back for whatever runs after it in the same
 * process.
 */
#include "foundation/Language.hpp"
#include "foundation/PageStates.hpp"

#include <gtest/gtest.h>

using namespace norvale;

namespace {

TEST(PageStatesTest, SecurityComesFromTheSchemeAlone) {
    struct Case {
        std::optional<std::string> address;
        bool onlySecureContent;
        PageSecurity security;
    };
    // The flag matters for https alone, where it decides between secure and mixed. Plain http is
    // insecure either way, and other schemes are unknown, even wss.
    const Case cases[] = {
        {std::nullopt, true, PageSecurity::unknown},
        {"HTTPS://example.com", true, PageSecurity::secure},
        {"https://example.com:8443/x", false, PageSecurity::mixed},
        {"http://example.com", true, PageSecurity::insecure},
        {"http://example.com", false, PageSecurity::insecure},
        {"file:///etc/hosts", true, PageSecurity::unknown},
        {"about:blank", true, PageSecurity::unknown},
        {"data:text/plain,x", true, PageSecurity::unknown},
        {"wss://example.com", true, PageSecurity::unknown},
    };
    for (const auto& c : cases) {
        const auto url = c.address ? WebAddress::parse(*c.address) : std::nullopt;
        // An address that failed to parse would look like no address and give "unknown", so a row
        // could pass for the wrong reason. This stops the test first.
        ASSERT_EQ(url.has_value(), c.address.has_value());
        EXPECT_EQ(classifyPageSecurity(url, c.onlySecureContent), c.security) << c.address.value_or("<none>");
    }
}

TEST(PageStatesTest, MediaFromThePlaybackState) {
    // States 0 to 3 have their own meaning; 4 and -1 lie outside that range and fall back to
    // silent.
    const std::pair<int, TabMedia> cases[] = {{0, TabMedia::silent},    {1, TabMedia::playing}, {2, TabMedia::paused},
                                              {3, TabMedia::suspended}, {4, TabMedia::silent},  {-1, TabMedia::silent}};
    for (const auto& [state, media] : cases) EXPECT_EQ(tabMediaFromPlaybackState(state), media) << state;
}

TEST(PageStatesTest, LabelsFollowTheLanguageExceptTheTurkishOnlyOnes) {
    // Read while the language is still English. Two of the labels are Turkish in both languages.
    const std::vector<std::string> english = {label(PageSecurity::unknown), label(PageSecurity::secure),
                                              label(PageSecurity::mixed),   label(PageSecurity::insecure),
                                              label(TabMedia::silent),      label(TabMedia::playing),
                                              label(TabMedia::paused),      label(TabMedia::suspended)};
    EXPECT_EQ(english,
              (std::vector<std::string>{
                  "Durum bilinmiyor", "Connection is encrypted", "Mixed content: parts of this page are unencrypted",
                  "Unencrypted connection (HTTP)", "Ortam yok.", "Media is playing. Click to stop it.",
                  "Media is paused.", "Media was stopped. Click to resume it."}));
    LanguageCenter::shared().setLanguage(AppLanguage::tr);
    const std::vector<std::string> turkish = {label(PageSecurity::unknown), label(PageSecurity::secure),
                                              label(PageSecurity::mixed),   label(PageSecurity::insecure),
                                              label(TabMedia::silent),      label(TabMedia::playing),
                                              label(TabMedia::paused),      label(TabMedia::suspended)};
    // The vector holds its own strings, so switching back before the comparison does not affect
    // them.
    LanguageCenter::shared().setLanguage(AppLanguage::en);
    EXPECT_EQ(turkish, (std::vector<std::string>{
                           "Durum bilinmiyor", "Bağlantı şifreli", "Karışık içerik: sayfanın bazı parçaları şifresiz",
                           "Şifresiz bağlantı (HTTP)", "Ortam yok.", "Ortam çalıyor. Durdurmak için tıklayın.",
                           "Ortam duraklatıldı.", "Ortam durduruldu. Devam ettirmek için tıklayın."}));
}

}  // namespace
