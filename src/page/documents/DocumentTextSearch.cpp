#include "page/documents/DocumentTextSearch.hpp"

#include "foundation/UnicodeText.hpp"

#include <glib.h>

#include <algorithm>
#include <unordered_map>

namespace norvale {

TextSearchIndex::TextSearchIndex(std::string_view text) {
    const bool ascii =
        std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (ascii) {
        folded_.resize(text.size());
        std::transform(text.begin(), text.end(), folded_.begin(), [](char c) { return g_ascii_tolower(c); });
        characters_ = text.size();
        return;
    }
    // Folding maps each character on its own, except that the dot U+0307 is
    // dropped after an "i"; the loop keeps that rule so that the pieces join
    // up to foldedForSearch of the whole text.
    std::unordered_map<gunichar, std::string> folds;
    folded_.reserve(text.size());
    starts_.reserve(text.size() + 1);
    const char* p = text.data();
    const char* end = p + text.size();
    while (p < end) {
        starts_.push_back(static_cast<std::uint32_t>(folded_.size()));
        ++characters_;
        const auto lead = static_cast<unsigned char>(*p);
        if (lead < 0x80) {
            folded_ += g_ascii_tolower(*p++);
            continue;
        }
        const gunichar c = g_utf8_get_char_validated(p, end - p);
        if (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2)) {
            folded_ += "\xEF\xBF\xBD";  // U+FFFD, as the foundation counts it
            ++p;
            continue;
        }
        const char* next = g_utf8_next_char(p);
        if (c == 0x0307 && !folded_.empty() && folded_.back() == 'i') {
            p = next;
            continue;
        }
        // A text uses few distinct characters: each is folded once.
        auto known = folds.find(c);
        if (known == folds.end())
            known = folds.emplace(c, foldedForSearch(std::string_view(p, static_cast<std::size_t>(next - p)))).first;
        folded_ += known->second;
        p = next;
    }
    starts_.push_back(static_cast<std::uint32_t>(folded_.size()));
}

std::size_t TextSearchIndex::foldedStart(std::size_t character) const {
    return starts_.empty() ? character : starts_[character];
}

std::size_t TextSearchIndex::characterAt(std::size_t foldedByte) const {
    if (starts_.empty()) return foldedByte;
    const auto after = std::upper_bound(starts_.begin(), starts_.end(), static_cast<std::uint32_t>(foldedByte));
    return static_cast<std::size_t>(after - starts_.begin()) - 1;
}

TextRange TextSearchIndex::rangeOf(std::size_t foldedByte, std::size_t foldedLength) const {
    const std::size_t first = characterAt(foldedByte);
    const std::size_t last = characterAt(foldedByte + foldedLength - 1);
    return {first, last + 1 - first};
}

std::optional<TextRange> TextSearchIndex::find(std::string_view query, TextRange selection,
                                               SearchDirection direction) const {
    const std::string wanted = foldedForSearch(query);
    if (wanted.empty() || wanted.size() > folded_.size()) return std::nullopt;
    const std::size_t location = std::min(selection.start, characters_);
    std::size_t found = std::string::npos;
    if (direction == SearchDirection::forwards) {
        const std::size_t from = std::min(location + selection.length, characters_);
        found = folded_.find(wanted, foldedStart(from));
        if (found == std::string::npos) found = folded_.find(wanted);
    } else {
        // Matches that end before the selection begins.
        const std::size_t limit = foldedStart(location);
        if (limit >= wanted.size()) found = folded_.rfind(wanted, limit - wanted.size());
        if (found == std::string::npos) found = folded_.rfind(wanted);
    }
    if (found == std::string::npos) return std::nullopt;
    return rangeOf(found, wanted.size());
}

}  // namespace norvale
