#include "services/bookmarks/BookmarkFieldRules.hpp"

#include <glib.h>
#include <unicode/brkiter.h>
#include <unicode/utext.h>

#include <memory>

namespace norvale::bookmarkfields {

namespace {

struct UriUnref {
    void operator()(GUri* uri) const { g_uri_unref(uri); }
};

std::unique_ptr<GUri, UriUnref> parseWebAddress(std::string_view text) {
    // GUri wants a terminated string; an embedded NUL can never be part of an
    // address.
    if (text.find('\0') != std::string_view::npos) return nullptr;
    const std::string terminated(text);
    // ENCODED keeps percent escapes as written, so an escape that is not UTF-8
    // does not fail the parse; a malformed escape still does.
    std::unique_ptr<GUri, UriUnref> uri(g_uri_parse(terminated.c_str(), G_URI_FLAGS_ENCODED, nullptr));
    if (!uri) return nullptr;
    const char* scheme = g_uri_get_scheme(uri.get());  // GUri lower-cases it
    if (!scheme || (std::string_view(scheme) != "http" && std::string_view(scheme) != "https")) return nullptr;
    const char* host = g_uri_get_host(uri.get());
    if (!host || !*host) return nullptr;
    // Any user information, even an empty one before "@", counts as credentials.
    if (g_uri_get_userinfo(uri.get())) return nullptr;
    return uri;
}

}  // namespace

bool isWebAddress(std::string_view text) { return parseWebAddress(text) != nullptr; }

std::optional<std::string> webAddressHost(std::string_view text) {
    auto uri = parseWebAddress(text);
    if (!uri) return std::nullopt;
    return std::string(g_uri_get_host(uri.get()));
}

std::string firstCharacters(std::string_view text, std::size_t count) {
    // Every character takes at least one byte, so a text of no more bytes than
    // `count` is already short enough.
    if (text.size() <= count) return std::string(text);
    UErrorCode status = U_ZERO_ERROR;
    thread_local std::unique_ptr<icu::BreakIterator> characters(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (!characters) return std::string(text);
    status = U_ZERO_ERROR;
    UText* utext = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
    if (U_FAILURE(status)) return std::string(text);
    characters->setText(utext, status);
    std::string out(text);
    if (U_SUCCESS(status)) {
        std::size_t seen = 0;
        for (int32_t end = characters->next(); end != icu::BreakIterator::DONE; end = characters->next()) {
            if (++seen == count) {
                // Breaks are native indexes, here byte offsets into the UTF-8 text.
                out.resize(static_cast<std::size_t>(end));
                break;
            }
        }
    }
    // The iterator keeps a pointer to the UText; point it at nothing before
    // the UText goes.
    characters->setText(icu::UnicodeString());
    utext_close(utext);
    return out;
}

}  // namespace norvale::bookmarkfields
