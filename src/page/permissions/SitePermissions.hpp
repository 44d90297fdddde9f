#pragma once

// Camera, microphone and location requests of a page: the site they are
// remembered under, what they are called, and the decisions remembered for a
// site. Decisions are read and written only for a window that keeps its
// website data; a private window always asks and never remembers.

#include "foundation/StoredPreferences.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace norvale {

class Preferences;

// The site text of a requesting origin: the protocol as given, "://", the
// host lower-cased, and ":" with the port unless the port is 0 or the
// protocol's default (443 for https, 80 for http).
std::string permissionOriginText(std::string_view protocol, std::string_view host, int port);

enum class CaptureType { camera, microphone, cameraAndMicrophone, unknown };

// The type of a request that asks for video and/or audio capture; neither
// (a screen, for example) is unknown.
CaptureType captureTypeFor(bool video, bool audio);

// The kind a decision is stored under: "camera", "microphone",
// "camera-and-microphone" or "unknown".
std::string_view permissionKind(CaptureType type);

// The capture kinds a grant gives a site: "camera" and/or "microphone", or
// "unknown".
std::vector<std::string> captureKinds(CaptureType type);

// "your camera", "your microphone", ... in the interface language, for
// devicePermissionPrompt.
std::string captureDeviceWords(CaptureType type);

enum class WebsiteDataKind { persistent, ephemeral };

// Whether a request can be answered from, or stored as, a remembered
// decision: there are preferences and the window keeps its website data.
bool remembersDecisions(const Preferences* preferences, WebsiteDataKind data);

// The decision remembered for the site and kind; none when nothing is
// remembered or the window does not remember decisions.
std::optional<MediaDecision> rememberedDecision(const Preferences* preferences, WebsiteDataKind data,
                                                std::string_view site, std::string_view kind);

enum class RememberChoice { remember, askAgain };

// Stores the person's answer when they asked for it to be remembered and
// the window remembers decisions; a deny is remembered like a grant.
void rememberDecision(Preferences* preferences, WebsiteDataKind data, RememberChoice choice, MediaDecision decision,
                      std::string_view site, std::string_view kind);

}  // namespace norvale
