#pragma once

#include "foundation/AtomicJSONFile.hpp"
#include "foundation/Date.hpp"
#include "foundation/Json.hpp"
#include "foundation/Observable.hpp"
#include "foundation/Scheduler.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace norvale {

// One visited address; identified by its url.
struct HistoryEntry {
    std::string url;
    std::string title;
    Date lastVisit;
    long long visitCount = 1;

    const std::string& id() const { return url; }
    static HistoryEntry fromJSON(const json::Json& j);
    json::Json toJSON() const;
    bool operator==(const HistoryEntry&) const = default;
};

// The history file's record.
struct StoredHistory {
    int version = 1;
    std::vector<HistoryEntry> entries;  // newest visit first

    static StoredHistory fromJSON(const json::Json& j);
    json::Json toJSON() const;
    bool operator==(const StoredHistory&) const = default;
};

// The visited pages of every window that keeps history, newest first, saved to
// "history-v1.json" 0.6 s after the last change.
class HistoryStore {
public:
    static constexpr const char* fileName = "history-v1.json";
    static constexpr std::int64_t maximumBytes = 8 * 1024 * 1024;
    static constexpr std::size_t maximumEntries = 5000;
    static constexpr std::size_t maximumAddressCharacters = 8192;
    static constexpr std::size_t maximumTitleCharacters = 512;
    static constexpr double saveDelay = 0.6;
    // A revisit counts only when more than this many seconds have passed.
    static constexpr double revisitInterval = 2.0;

    // Whether history is kept right now (the preferences switch); absent means
    // always on.
    using EnabledSwitch = std::function<bool()>;
    using Clock = std::function<Date()>;

    struct Options {
        EnabledSwitch enabled;
        Scheduler* scheduler = nullptr;  // the main loop when absent
        Clock clock;                     // Date::now when absent
    };

    HistoryStore(std::optional<AtomicJSONFile> file, Options options);
    HistoryStore(std::optional<AtomicJSONFile> file) : HistoryStore(std::move(file), Options{}) {}
    ~HistoryStore();
    HistoryStore(const HistoryStore&) = delete;
    HistoryStore& operator=(const HistoryStore&) = delete;

    const std::vector<HistoryEntry>& entries() const { return entries_.get(); }
    const std::optional<std::string>& warning() const { return warning_.get(); }
    bool writable() const { return writable_; }
    bool savePending() const { return pendingSave_.pending(); }
    sigc::connection observeEntries(sigc::slot<void()> slot) { return entries_.observe(std::move(slot)); }
    sigc::connection observeWarning(sigc::slot<void()> slot) { return warning_.observe(std::move(slot)); }

    // Records one visit of a web address; other addresses are ignored.
    void recordVisit(const std::string& address, const std::string& title);
    // At most `limit` entries, best match first.
    std::vector<HistoryEntry> search(const std::string& query, int limit) const;
    void remove(const std::string& address);
    // Empties the history and deletes the file (also while history is off).
    // False when the file could not be deleted (the history would come back
    // at the next start); the warning then says so.
    bool clear();
    // Writes the file now.
    void save();

    // The clean-up every loaded list and every save goes through.
    static StoredHistory sanitized(const std::vector<HistoryEntry>& entries);
    // Whether an address may be kept: http(s), a host, no credentials, at most
    // 8192 characters.
    static bool isRecordable(const std::string& address);

private:
    bool enabled() const { return !enabled_ || enabled_(); }
    void load();
    void scheduleSave();

    // What search compares, per entry, built again after the list changes
    // rather than on every keystroke.
    struct SearchKey {
        std::string host;   // folded host
        std::string title;  // folded title
        std::string url;    // folded url
    };
    const std::vector<SearchKey>& searchKeys() const;

    std::optional<AtomicJSONFile> file_;
    mutable std::vector<SearchKey> searchKeys_;
    mutable bool searchKeysCurrent_ = false;
    EnabledSwitch enabled_;
    Clock clock_;
    DelayedTask pendingSave_;
    Observable<std::vector<HistoryEntry>> entries_;
    Observable<std::optional<std::string>> warning_;
    bool writable_ = true;
    // False while history was off at start: the file has not been read yet, so
    // it must be read before anything is written over it.
    bool loaded_ = false;
};

}  // namespace norvale
