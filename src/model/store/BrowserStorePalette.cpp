// The window's side of the command palette: the facts its catalogue depends
// on, its rows for the typed text, and carrying out the chosen row.

#include "foundation/Language.hpp"
#include "foundation/Preferences.hpp"
#include "model/store/BrowserStore.hpp"
#include "services/history/HistoryStore.hpp"

#include <variant>

namespace norvale {

namespace {

// The commands that open or switch a panel themselves, replacing the palette.
bool replacesThePalette(BrowserCommand::Kind kind) {
    using K = BrowserCommand::Kind;
    // performPaletteAction leaves the overlay alone for these kinds, because the command itself
    // puts another panel in the palette's place. A new command that opens a panel must be added
    // here; the default closes the palette first.
    switch (kind) {
    case K::sidebar:
    case K::address:
    case K::find:
    case K::downloads:
    case K::history:
    case K::siteData:
    case K::palette:
    case K::bookmarks:
    case K::settings:
        return true;
    default:
        return false;
    }
}

// Used for both the site switch and the general one. Neither reloads a page, unlike the blocker
// command in the page menu, so the text asks the person to do it.
std::string blockerUpdatedNotice() {
    return localizedText("The content blocker was updated. Reload the page for content that already loaded.",
                         "İçerik engelleyici güncellendi. Önceden yüklenen içerik için sayfayı yenileyin.");
}

}  // namespace

CommandCatalog::Context BrowserStore::commandContext() const {
    CommandCatalog::Context context;
    // This is the selected tab and not the frontmost page, so an open preview does not affect
    // which commands are offered.
    const auto tab = selectedTab();
    context.hasPage = tab != nullptr;
    if (tab && tab->url.get() && tab->url.get()->host() && !tab->url.get()->host()->empty())
        context.currentHost = *tab->url.get()->host();
    // Without preferences both blocker fields keep their defaults.
    if (preferences_) {
        context.blockerEnabled = preferences_->stored().contentBlockerEnabled;
        context.blockedOnCurrentSite = preferences_->isBlockerEnabled(
            context.currentHost ? std::optional<std::string_view>(*context.currentHost) : std::nullopt);
    }
    // Recording needs a history store, and without preferences it counts as on. A store with
    // historyEnabled false gives false here while hasHistory stays true.
    context.historyRecording = history_ && (!preferences_ || preferences_->stored().historyEnabled);
    context.hasHistory = history_ != nullptr;
    context.hasDownloads = downloads_ != nullptr;
    context.closedTabCount = static_cast<int>(closedTabs_.size());
    return context;
}

std::vector<PaletteTab> BrowserStore::paletteTabs(const Uuid& windowID) const {
    std::vector<PaletteTab> list;
    list.reserve(tabs.get().size());
    for (const auto& tab : tabs.get()) {
        // A tab without an address still gets a row, with nullopt in place of the text.
        const auto& url = tab->url.get();
        list.push_back({windowID, tab->id(), tab->title.get(),
                        url ? std::optional<std::string>(url->text()) : std::nullopt, true});
    }
    return list;
}

std::vector<PaletteResult> BrowserStore::paletteResults() const {
    // Without a provider only this window's tabs are listed, under a random id made for this one
    // call. performPaletteResult does not need that id for tabs of the current window.
    const std::vector<PaletteTab> windowTabs = paletteTabsProvider ? paletteTabsProvider() : paletteTabs(Uuid::random());
    const std::vector<HistoryEntry> entries =
        history_ ? history_->search(paletteQuery.get(), static_cast<int>(CommandPalette::mostHistoryRows))
                 : std::vector<HistoryEntry>{};
    return CommandPalette::results(paletteQuery.get(), windowTabs, entries, CommandCatalog::commands(commandContext()));
}

void BrowserStore::performPaletteResult(const PaletteResult& row, const CommandHandler& handler) {
    if (const auto* tab = std::get_if<PaletteTab>(&row.kind)) {
        // The rows may be older than the tab list, so the tab is looked up again. Selecting closes
        // the palette by itself; a tab of another window, or one that has closed since, goes to
        // focusPaletteTab after the palette is dismissed.
        if (tab->isCurrentWindow && existingTabID(tab->tabID)) {
            selectTab(tab->tabID);
            return;
        }
        dismissOverlay();
        if (focusPaletteTab) focusPaletteTab(*tab);
        return;
    }
    if (const auto* entry = std::get_if<HistoryEntry>(&row.kind)) {
        // An entry whose address does not parse does nothing, and the palette stays open.
        if (const auto address = WebAddress::parse(entry->url)) openInSelectedTab(*address);
        return;
    }
    if (const auto* command = std::get_if<PaletteCommand>(&row.kind)) performPaletteAction(command->action, handler);
}

void BrowserStore::performPaletteAction(const PaletteAction& action, const CommandHandler& handler) {
    if (const BrowserCommand* command = action.command()) {
        // The palette closes before the handler runs; closing it afterwards could also close
        // whatever the command had just opened.
        if (!replacesThePalette(command->kind)) dismissOverlay();
        if (handler) handler(*command);
        return;
    }
    if (const auto* site = std::get_if<PaletteAction::ToggleBlockerForSite>(&action.value)) {
        // Passing the present blocking state flips it: a site blocked now becomes an exception,
        // and an excepted one is blocked again. When the store refuses, the rules are not
        // reapplied and the limit notice replaces the usual one.
        if (preferences_ &&
            !preferences_->setBlockerException(site->host, preferences_->isBlockerEnabled(site->host))) {
            dismissOverlay();
            notice.set(Preferences::blockerExceptionLimitText());
            return;
        }
        dismissOverlay();
        reapplyContentRules();
        notice.set(blockerUpdatedNotice());
        return;
    }
    if (std::holds_alternative<PaletteAction::ToggleBlocker>(action.value)) {
        if (preferences_) preferences_->setContentBlockerEnabled(!preferences_->stored().contentBlockerEnabled);
        dismissOverlay();
        reapplyContentRules();
        notice.set(blockerUpdatedNotice());
        return;
    }
    if (std::holds_alternative<PaletteAction::ToggleHistoryRecording>(action.value)) {
        // Inverts the same value the catalogue was built from, not the raw setting, so the result
        // is the opposite of what commandContext reports. With a history store and recording on,
        // that is true, and false is stored.
        if (preferences_) preferences_->setHistoryEnabled(!commandContext().historyRecording);
        dismissOverlay();
        return;
    }
    if (std::holds_alternative<PaletteAction::ClearHistory>(action.value)) {
        dismissOverlay();
        // Only what really happened is reported: nothing without a history,
        // and the store's own warning when the file stayed behind.
        if (!history_) return;
        if (history_->clear())
            notice.set(localizedText("History cleared.", "Geçmiş temizlendi."));
        else
            notice.set(history_->warning());
    }
}

}  // namespace norvale
