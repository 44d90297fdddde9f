// The history file.

#include "RoundTrip.hpp"

#include "services/history/HistoryStore.hpp"

using namespace norvale;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto loaded = fuzz::checkRoundTrip<StoredHistory>(
        fuzz::textOf(data, size), [](const StoredHistory& stored) { return HistoryStore::sanitized(stored.entries); });
    if (!loaded) return 0;
    fuzz::check(loaded->entries.size() <= HistoryStore::maximumEntries, "at most the entry limit is kept");
    for (const auto& entry : loaded->entries) {
        // History keeps its own, looser rule (GLib's parser): a host the
        // address rules refuse, such as "^x.org", may stay; only a page the
        // engine reported is ever recorded, so such an entry comes only from
        // a damaged file and is harmless.
        fuzz::check(HistoryStore::isRecordable(entry.url), "a kept entry is recordable", entry.url);
        fuzz::check(entry.visitCount > 0, "a kept entry was visited");
    }
    return 0;
}

std::string norvale::fuzz::nested(std::size_t levels, bool closed, int shape) {
    if (shape > 0) return {};
    return nestedJSON(levels, closed, R"("version":1,"entries":[])");
}
