/*
 * Turns the script's JSON report into a target and later decides whether that target still counts.
 * Each key is read on its own, so a missing or wrongly typed value leaves its field at the default
 * and the rest of the report stands. The caller supplies the time of capture, which has to come
 * from clockSeconds() when freshAt is given a time of that clock.
 */
#include "page/context/PageContextTarget.hpp"

#include "foundation/AddressRules.hpp"
#include "page/PageAddress.hpp"
#include "foundation/UnicodeText.hpp"

#include <glib.h>

namespace norvale {

namespace {

const json::Json* valueAt(const json::Json& body, const char* key) {
    const auto it = body.find(key);
    return it == body.end() ? nullptr : &*it;
}

// A plain web address, taken as written (no trimming, no added escapes).
std::optional<std::string> contextURL(const json::Json* value) {
    if (!value || !value->is_string()) return std::nullopt;
    const std::string& text = value->get_ref<const std::string&>();
    if (text.empty() || isLongerThan(text, PageContextTarget::maximumURLCharacters)) return std::nullopt;
    if (!parseWebURL(text).has_value()) return std::nullopt;
    return text;
}

// Cut first, then trimmed: a text whose first characters are blank gives "".
std::string contextText(const json::Json* value, std::size_t limit) {
    if (!value || !value->is_string()) return {};
    return std::string(trimmedWhitespaceAndNewlines(firstCharacters(value->get_ref<const std::string&>(), limit)));
}

}  // namespace

const PageContextTarget& PageContextTarget::empty() {
    static const PageContextTarget target;
    return target;
}

double PageContextTarget::clockSeconds() { return static_cast<double>(g_get_monotonic_time()) / 1e6; }

// Returns a reference to this object or to the shared empty target, so the result must not outlive
// this object. Captured at 100, a target is fresh at 104 and stale at 104.5; a capture time of 0
// is stale at any `now`.
const PageContextTarget& PageContextTarget::freshAt(double now) const {
    if (capturedAt > 0 && now - capturedAt <= maximumAgeSeconds) return *this;
    return empty();
}

std::optional<PageContextTarget> PageContextTarget::parse(const json::Json& body, double capturedAt) {
    if (!body.is_object()) return std::nullopt;
    PageContextTarget target;
    target.linkURL = contextURL(valueAt(body, "link"));
    target.linkText = contextText(valueAt(body, "linkText"), maximumLinkTextCharacters);
    target.imageURL = contextURL(valueAt(body, "image"));
    target.mediaURL = contextURL(valueAt(body, "media"));
    // An unknown kind gives none, whatever "media" holds.
    if (const json::Json* kind = valueAt(body, "mediaKind"); kind && kind->is_string())
        target.media = fromRawValue<Media>(kind->get_ref<const std::string&>()).value_or(Media::none);
    target.selection = contextText(valueAt(body, "selection"), maximumSelectionCharacters);
    if (const json::Json* editable = valueAt(body, "editable"); editable && editable->is_boolean())
        target.isEditable = editable->get<bool>();
    target.pageURL = contextURL(valueAt(body, "page"));
    target.capturedAt = capturedAt;
    return target;
}

}  // namespace norvale
