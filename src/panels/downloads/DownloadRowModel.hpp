#pragma once

// What a row of the downloads panel shows and offers, as plain functions of
// a record's facts: its state text and symbol, its buttons and its context
// menu, and whether a window lists the record at all.

#include "services/downloads/DownloadRecord.hpp"

#include <optional>
#include <string>
#include <vector>

namespace norvale {

// The facts of a record a row is drawn from, read at one moment.
struct DownloadRowFacts {
    DownloadRecord::State state = DownloadRecord::State::running();
    std::string filename;
    std::optional<std::string> sourceURL;
    std::optional<std::string> destination;
    bool canResume = false;
    bool canRetry = false;

    static DownloadRowFacts of(const DownloadRecord& record);
    friend bool operator==(const DownloadRowFacts&, const DownloadRowFacts&) = default;
};

// What a row's buttons and menu entries do.
enum class DownloadAction { open, show, copySource, copyPath, resume, retry, cancel, remove, divider };

// "Downloading", "Saved to the <folder> folder", "Completed", "Cancelled",
// or a failure's own message.
std::string downloadStateText(const DownloadRowFacts& facts);
// The design's symbol name for the state.
std::string downloadStateSymbol(DownloadRecord::State::Kind kind);
// The row's buttons, in order: a running row only cancels; any other offers
// resume, else retry, then open and show when finished, and last remove.
std::vector<DownloadAction> downloadRowButtons(const DownloadRowFacts& facts);
// The row's context menu, in order, a divider before "Remove from List".
std::vector<DownloadAction> downloadMenuEntries(const DownloadRowFacts& facts);
// The label of a button (`inMenu` false) or of a menu entry.
std::string downloadActionLabel(DownloadAction action, bool inMenu);

// A window lists the records that are kept and those of its own network
// session, so a private window's downloads show in no other window.
bool downloadListedInWindow(const DownloadRecord& record, const WebKitNetworkSession* windowSession);

}  // namespace norvale
