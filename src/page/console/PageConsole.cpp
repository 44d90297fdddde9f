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

void PageConsole::append(Level level, std::string_view text) {
    const std::string cut = firstCharacters(text, maximumEntryCharacters);
    if (cut.empty()) return;
    entries_.push_back(Entry{Uuid::random(), level, std::string(cut)});
    if (entries_.size() > maximumEntries)
        entries_.erase(entries_.begin(), entries_.begin() + (entries_.size() - maximumEntries));
    changed_.emit();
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
    changed_.emit();
}

}  // namespace norvale
