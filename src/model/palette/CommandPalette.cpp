/*
 * Turns a typed query into palette rows in two steps: it picks matching tabs and commands as
 * pointers into the caller's lists, then copies the picks into rows whose id prefixes keep the
 * three groups apart. Query and candidates go through the same folding. History is not matched
 * here, so the caller must pass entries already searched for this query.
 */
#include "model/palette/CommandPalette.hpp"

#include "foundation/Language.hpp"
#include "foundation/UnicodeText.hpp"

#include <algorithm>

namespace norvale {

namespace {

// The query must be folded already; only the text is folded here.
bool contains(std::string_view text, const std::string& foldedQuery) {
    return foldedForSearch(text).find(foldedQuery) != std::string::npos;
}

}  // namespace

std::vector<PaletteResult> CommandPalette::results(std::string_view query, const std::vector<PaletteTab>& tabs,
                                                   const std::vector<HistoryEntry>& history,
                                                   const std::vector<PaletteCommand>& commands) {
    // Folded once here; every candidate text is folded the same way, so the
    // comparison never depends on the process locale.
    const std::string q = foldedForSearch(trimmedWhitespaceAndNewlines(query));
    const bool blank = q.empty();

    std::vector<const PaletteTab*> tabHits;
    for (const auto& tab : tabs) {
        // Tested before matching, so the scan ends once six tabs are found.
        if (tabHits.size() == mostTabRows) break;
        if (blank || contains(tab.title, q) || (tab.url && contains(*tab.url, q))) tabHits.push_back(&tab);
    }
    std::vector<const PaletteCommand*> commandHits;
    for (const auto& command : commands) {
        if (commandHits.size() == mostCommandRows) break;
        if (blank || contains(command.title, q)) commandHits.push_back(&command);
    }
    // Ten entries give six rows, or none when the query is blank.
    const std::size_t historyCount = blank ? 0 : std::min(history.size(), mostHistoryRows);

    std::vector<PaletteResult> rows;
    rows.reserve(tabHits.size() + commandHits.size() + historyCount);
    if (!tabHits.empty()) {
        const std::string here = localizedText("Tab in this window", "Bu penceredeki sekme");
        const std::string elsewhere = localizedText("In another window", "Başka pencerede");
        for (const PaletteTab* tab : tabHits)
            rows.push_back({"tab:" + tab->id(), tab->title, tab->isCurrentWindow ? here : elsewhere, *tab});
    }
    // The command's id keeps its own prefix, so Find in Page becomes "cmd:cmd.find".
    for (const PaletteCommand* command : commandHits)
        rows.push_back({"cmd:" + command->id, command->title, command->detail, *command});
    if (historyCount > 0) {
        const std::string detail = localizedText("History", "Geçmiş");
        for (std::size_t i = 0; i < historyCount; ++i)
            rows.push_back({"history:" + history[i].url, history[i].title, detail, history[i]});
    }
    return rows;
}

}  // namespace norvale
