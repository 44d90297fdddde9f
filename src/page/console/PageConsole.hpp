#pragma once

// The console lines of one tab's page: what the page logged, what the person
// typed into the console panel and its answers, and a separator each time a
// new page starts loading. Kept in memory for the tab's life, never saved.
// Main thread only.

#include "foundation/Json.hpp"
#include "foundation/Scheduler.hpp"
#include "foundation/Uuid.hpp"

#include <sigc++/sigc++.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace norvale {

class PageConsole {
public:
    enum class Level { log, info, warn, error, debug, input, result };

    struct Entry {
        Uuid id;
        Level level = Level::log;
        std::string text;  // 1 to maximumEntryCharacters characters
        friend bool operator==(const Entry&, const Entry&) = default;
    };

    // A page that logs without end costs bounded memory: characters alone
    // bound nothing (one letter can carry any number of accents), so the
    // bytes of a line and of all lines are capped too.
    static constexpr std::size_t maximumEntries = 300;
    static constexpr std::size_t maximumEntryCharacters = 4000;
    static constexpr std::size_t maximumEntryBytes = 64 * 1024;
    static constexpr std::size_t maximumTotalBytes = 2 * 1024 * 1024;

    // The label the console panel shows beside a line.
    static std::string label(Level level);

    // Changes are told on the scheduler's next turn, once for all the
    // operations of a turn.
    explicit PageConsole(Scheduler& scheduler = Scheduler::main()) : notice_(scheduler) {}
    PageConsole(const PageConsole&) = delete;
    PageConsole& operator=(const PageConsole&) = delete;

    // Oldest first.
    const std::vector<Entry>& entries() const { return entries_; }
    // Told once per main-loop turn in which operations changed the lines.
    sigc::connection observe(sigc::slot<void()> slot) { return changed_.connect(std::move(slot)); }

    // Adds a line cut to its first 64 KiB and then to its first 4000
    // characters (white space kept); an empty line is not added. The oldest
    // lines go beyond 300 lines or 2 MiB.
    void append(Level level, std::string_view text);

    // A message of the page's console script: an object with a text "text" and
    // an optional "level" (one of the raw level names, else a log line).
    // Anything else is ignored.
    void appendMessage(const json::Json& body);

    // A separator line for a page that starts loading; a console never starts
    // with one.
    void pageChanged(const std::optional<std::string>& address);

    void clear();

private:
    void changed();

    std::vector<Entry> entries_;
    std::size_t bytes_ = 0;
    sigc::signal<void()> changed_;
    DelayedTask notice_;
};

template <>
struct EnumNames<PageConsole::Level> {
    static constexpr std::array<std::pair<PageConsole::Level, std::string_view>, 7> values{{
        {PageConsole::Level::log, "log"},
        {PageConsole::Level::info, "info"},
        {PageConsole::Level::warn, "warn"},
        {PageConsole::Level::error, "error"},
        {PageConsole::Level::debug, "debug"},
        {PageConsole::Level::input, "input"},
        {PageConsole::Level::result, "result"},
    }};
};

}  // namespace norvale
