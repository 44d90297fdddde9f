/*
 * Holds a page's console lines in memory within fixed limits and tells observers when they change.
 * Script messages and page separators both end in append(), which cuts the text, drops old lines
 * and asks for a notice. bytes_ mirrors the summed text size of entries_, so a change to one must
 * adjust the other.
 */
#include "page/console/PageConsole.hpp"

#include "foundation/Language.hpp"
#include "foundation/Messages.hpp"
#include "foundation/UnicodeText.hpp"

namespace norvale {

std::string PageConsole::label(Level level) {
    switch (level) {
        case Level::log:
            return localizedText("log", "kayıt");
        // These three labels are the Turkish words in both languages.
        case Level::info:
            return "bilgi";
        case Level::warn:
            return localizedText("warning", "uyarı");
        case Level::error:
            return "hata";
        case Level::debug:
            return localizedText("debug", "ayıklama");
        case Level::input:
            return "girdi";
        case Level::result:
            return localizedText("result", "sonuç");
    }
    return {};
}

namespace {

// The longest start of the text within `bytes` that ends between two UTF-8
// sequences.
std::string_view bytePrefix(std::string_view text, std::size_t bytes) {
    // A limit that falls inside a sequence steps back to its lead byte: "aé" is 3 bytes, so a
    // limit of 2 lands on a continuation byte and leaves "a".
    if (text.size() <= bytes) return text;
    std::size_t end = bytes;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return text.substr(0, end);
}

}  // namespace

void PageConsole::append(Level level, std::string_view text) {
    // Bytes are cut first, so counting characters never walks more than 64 KiB.
    const std::string cut = firstCharacters(bytePrefix(text, maximumEntryBytes), maximumEntryCharacters);
    if (cut.empty()) return;
    bytes_ += cut.size();
    entries_.push_back(Entry{Uuid::random(), level, std::string(cut)});
    // drop counts lines to remove from the front, first for the line limit (301 lines give 1),
    // then for the byte limit. The second loop stops short of the newest line, so the one just
    // added stays.
    std::size_t drop = entries_.size() > maximumEntries ? entries_.size() - maximumEntries : 0;
    for (std::size_t i = 0; i < drop; ++i) bytes_ -= entries_[i].text.size();
    while (bytes_ > maximumTotalBytes && drop + 1 < entries_.size()) bytes_ -= entries_[drop++].text.size();
    entries_.erase(entries_.begin(), entries_.begin() + static_cast<std::ptrdiff_t>(drop));
    changed();
}

void PageConsole::changed() {
    if (notice_.pending()) return;
    notice_.replace(0, [this] { changed_.emit(); });
}

void PageConsole::appendMessage(const json::Json& body) {
    if (!body.is_object()) return;
    const auto text = body.find("text");
    if (text == body.end() || !text->is_string()) return;
    Level level = Level::log;
    if (const auto named = body.find("level"); named != body.end() && named->is_string())
        level = fromRawValue<Level>(named->get_ref<const std::string&>()).value_or(Level::log);
    append(level, text->get_ref<const std::string&>());
}

void PageConsole::pageChanged(const std::optional<std::string>& address) {
    if (entries_.empty()) return;
    append(Level::info, pageLoadedLine(address ? *address : localizedText("new page", "yeni sayfa")));
}

void PageConsole::clear() {
    if (entries_.empty()) return;
    entries_.clear();
    bytes_ = 0;
    changed();
}

}  // namespace norvale
