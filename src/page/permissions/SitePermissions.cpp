/*
 * Names the site and the kind of a capture request, and guards the reading and storing of
 * remembered answers. The origin text and the kind together form the key under which a decision is
 * looked up. Both the lookup and the store go through the same test, so a window without
 * persistent data neither reads nor writes one.
 */
#include "page/permissions/SitePermissions.hpp"

#include "foundation/Language.hpp"
#include "foundation/Preferences.hpp"
#include "foundation/UnicodeText.hpp"

namespace norvale {

std::string permissionOriginText(std::string_view protocol, std::string_view host, int port) {
    std::string text(protocol);
    text += "://";
    text += lowercased(host);
    const bool defaultPort = port == 0 || (protocol == "https" && port == 443) || (protocol == "http" && port == 80);
    if (!defaultPort) text += ":" + std::to_string(port);
    return text;
}

CaptureType captureTypeFor(bool video, bool audio) {
    if (video && audio) return CaptureType::cameraAndMicrophone;
    if (video) return CaptureType::camera;
    if (audio) return CaptureType::microphone;
    return CaptureType::unknown;
}

std::string_view permissionKind(CaptureType type) {
    switch (type) {
        case CaptureType::camera: return mediaKind::camera;
        case CaptureType::microphone: return mediaKind::microphone;
        case CaptureType::cameraAndMicrophone: return mediaKind::cameraAndMicrophone;
        case CaptureType::unknown: break;
    }
    return "unknown";
}

// Differs from permissionKind for a joint request: that stores one combined kind, while this lists
// camera and microphone separately.
std::vector<std::string> captureKinds(CaptureType type) {
    switch (type) {
        case CaptureType::camera: return {std::string(mediaKind::camera)};
        case CaptureType::microphone: return {std::string(mediaKind::microphone)};
        case CaptureType::cameraAndMicrophone:
            return {std::string(mediaKind::camera), std::string(mediaKind::microphone)};
        case CaptureType::unknown: break;
    }
    return {"unknown"};
}

std::string captureDeviceWords(CaptureType type) {
    switch (type) {
        case CaptureType::camera: return localizedText("your camera", "kameranızı");
        case CaptureType::microphone: return localizedText("your microphone", "mikrofonunuzu");
        case CaptureType::cameraAndMicrophone:
            return localizedText("your camera and microphone", "kameranızı ve mikrofonunuzu");
        case CaptureType::unknown: break;
    }
    return localizedText("your camera or microphone", "kamera veya mikrofonunuzu");
}

bool remembersDecisions(const Preferences* preferences, WebsiteDataKind data) {
    return preferences && data == WebsiteDataKind::persistent;
}

std::optional<MediaDecision> rememberedDecision(const Preferences* preferences, WebsiteDataKind data,
                                                std::string_view site, std::string_view kind) {
    // This test also covers missing preferences, so the pointer is not null below.
    if (!remembersDecisions(preferences, data)) return std::nullopt;
    return preferences->mediaDecision(site, kind);
}

void rememberDecision(Preferences* preferences, WebsiteDataKind data, RememberChoice choice, MediaDecision decision,
                      std::string_view site, std::string_view kind) {
    // An answer not meant to be remembered leaves an earlier stored decision as it was.
    if (choice != RememberChoice::remember || !remembersDecisions(preferences, data)) return;
    preferences->setMediaDecision(decision, site, kind);
}

}  // namespace norvale
