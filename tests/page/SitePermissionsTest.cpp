#include "page/permissions/SitePermissions.hpp"

#include "foundation/Language.hpp"
#include "foundation/Preferences.hpp"
#include "foundation/Scheduler.hpp"

#include <gtest/gtest.h>

using namespace norvale;

namespace {

TEST(SitePermissionsTest, OriginTextLeavesOutOnlyTheDefaultPort) {
    struct Case {
        const char* protocol;
        const char* host;
        int port;
        const char* expected;
    };
    const Case cases[] = {
        {"https", "Example.COM", 0, "https://example.com"},
        {"https", "example.com", 443, "https://example.com"},
        {"https", "example.com", 8443, "https://example.com:8443"},
        {"https", "example.com", 80, "https://example.com:80"},
        {"http", "example.com", 80, "http://example.com"},
        {"http", "example.com", 443, "http://example.com:443"},
        {"http", "127.0.0.1", 41234, "http://127.0.0.1:41234"},
        // The protocol stays as the origin gives it; no host is empty text.
        {"HTTPS", "example.com", 443, "HTTPS://example.com:443"},
        {"file", "", 0, "file://"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(permissionOriginText(c.protocol, c.host, c.port), c.expected) << c.protocol << " " << c.port;
}

TEST(SitePermissionsTest, CaptureTypesAndTheirNames) {
    LanguageCenter::shared().setLanguage(AppLanguage::en);
    struct Case {
        bool video;
        bool audio;
        CaptureType type;
        const char* kind;
        std::vector<std::string> kinds;
        const char* words;
    };
    const Case cases[] = {
        {true, false, CaptureType::camera, "camera", {"camera"}, "your camera"},
        {false, true, CaptureType::microphone, "microphone", {"microphone"}, "your microphone"},
        {true, true, CaptureType::cameraAndMicrophone, "camera-and-microphone", {"camera", "microphone"},
         "your camera and microphone"},
        {false, false, CaptureType::unknown, "unknown", {"unknown"}, "your camera or microphone"},
    };
    for (const auto& c : cases) {
        const CaptureType type = captureTypeFor(c.video, c.audio);
        EXPECT_EQ(type, c.type);
        EXPECT_EQ(permissionKind(type), c.kind);
        EXPECT_EQ(captureKinds(type), c.kinds);
        EXPECT_EQ(captureDeviceWords(type), c.words);
    }
    LanguageCenter::shared().setLanguage(AppLanguage::tr);
    EXPECT_EQ(captureDeviceWords(CaptureType::cameraAndMicrophone), "kameranızı ve mikrofonunuzu");
    LanguageCenter::shared().setLanguage(AppLanguage::en);
}

TEST(SitePermissionsTest, DecisionsAreRememberedOnlyWhereTheWindowKeepsItsData) {
    ManualScheduler clock;
    Preferences preferences(std::nullopt, clock);
    const std::string site = permissionOriginText("https", "example.com", 443);
    const std::string otherPort = permissionOriginText("https", "example.com", 8443);

    // A private window neither stores nor reads a decision.
    rememberDecision(&preferences, WebsiteDataKind::ephemeral, RememberChoice::remember, MediaDecision::deny, site,
                     mediaKind::camera);
    EXPECT_FALSE(preferences.mediaDecision(site, mediaKind::camera));
    EXPECT_FALSE(remembersDecisions(&preferences, WebsiteDataKind::ephemeral));
    EXPECT_FALSE(remembersDecisions(nullptr, WebsiteDataKind::persistent));

    // Unchecked, nothing is stored.
    rememberDecision(&preferences, WebsiteDataKind::persistent, RememberChoice::askAgain, MediaDecision::grant, site,
                     mediaKind::camera);
    EXPECT_FALSE(preferences.mediaDecision(site, mediaKind::camera));

    // A remembered deny is stored like a grant, under the site with its port.
    rememberDecision(&preferences, WebsiteDataKind::persistent, RememberChoice::remember, MediaDecision::deny, site,
                     mediaKind::camera);
    EXPECT_EQ(rememberedDecision(&preferences, WebsiteDataKind::persistent, site, mediaKind::camera),
              MediaDecision::deny);
    EXPECT_FALSE(rememberedDecision(&preferences, WebsiteDataKind::persistent, otherPort, mediaKind::camera));
    EXPECT_FALSE(rememberedDecision(&preferences, WebsiteDataKind::persistent, site, mediaKind::microphone));
    // A private window does not see it.
    EXPECT_FALSE(rememberedDecision(&preferences, WebsiteDataKind::ephemeral, site, mediaKind::camera));
    EXPECT_FALSE(rememberedDecision(nullptr, WebsiteDataKind::persistent, site, mediaKind::camera));

    // Camera and microphone together: stored for both, read as one.
    rememberDecision(&preferences, WebsiteDataKind::persistent, RememberChoice::remember, MediaDecision::grant,
                     otherPort, permissionKind(CaptureType::cameraAndMicrophone));
    EXPECT_EQ(rememberedDecision(&preferences, WebsiteDataKind::persistent, otherPort, mediaKind::microphone),
              MediaDecision::grant);
    EXPECT_EQ(rememberedDecision(&preferences, WebsiteDataKind::persistent, otherPort,
                                 permissionKind(CaptureType::cameraAndMicrophone)),
              MediaDecision::grant);

    rememberDecision(&preferences, WebsiteDataKind::persistent, RememberChoice::remember, MediaDecision::grant, site,
                     mediaKind::location);
    EXPECT_EQ(rememberedDecision(&preferences, WebsiteDataKind::persistent, site, mediaKind::location),
              MediaDecision::grant);
}

}  // namespace
