#pragma once

// What lay under the pointer when the person right-clicked in a page, as the
// page's context-target script reported it. Everything in the report comes
// from the page: addresses must be plain web addresses, texts are cut to fixed
// lengths, and a report that is not an object gives no target.

#include "foundation/Json.hpp"

#include <cstddef>
#include <optional>
#include <string>

namespace norvale {

struct PageContextTarget {
    enum class Media { none, video, audio };

    std::optional<std::string> linkURL;
    std::string linkText;
    std::optional<std::string> imageURL;
    std::optional<std::string> mediaURL;
    Media media = Media::none;
    std::string selection;
    bool isEditable = false;
    std::optional<std::string> pageURL;
    // Monotonic seconds when the report arrived; 0 for the empty target.
    double capturedAt = 0;

    static constexpr std::size_t maximumLinkTextCharacters = 300;
    static constexpr std::size_t maximumSelectionCharacters = 4000;
    static constexpr std::size_t maximumURLCharacters = 8192;
    // A report decorates a menu only this long after it arrived, so that the
    // report of an earlier right-click never shows up in a later menu.
    static constexpr double maximumAgeSeconds = 4;

    // The clock of capturedAt: monotonic seconds.
    static double clockSeconds();

    // Nothing known: no addresses, empty texts, no media, not editable,
    // captured at 0. Stands in wherever no fresh report exists.
    static const PageContextTarget& empty();

    // Checks a report body. Keys: "link", "linkText", "image", "media",
    // "mediaKind", "selection", "editable", "page"; none is required and others
    // are ignored. No target unless the body is an object.
    static std::optional<PageContextTarget> parse(const json::Json& body, double capturedAt);

    // This target while it is fresh at `now` (captured, and at most
    // maximumAgeSeconds before), else the empty target.
    const PageContextTarget& freshAt(double now) const;

    // Two reports of one element at different times are different targets.
    friend bool operator==(const PageContextTarget&, const PageContextTarget&) = default;
};

template <>
struct EnumNames<PageContextTarget::Media> {
    static constexpr std::array<std::pair<PageContextTarget::Media, std::string_view>, 3> values{{
        {PageContextTarget::Media::none, "none"},
        {PageContextTarget::Media::video, "video"},
        {PageContextTarget::Media::audio, "audio"},
    }};
};

}  // namespace norvale
