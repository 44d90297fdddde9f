#pragma once

// The console lines of one tab's page: what the page logged, what the person
// typed into the console panel and its answers, and a separator each time a
// new page starts loading. Kept in memory for the tab's life, never saved.
// Main thread only.

#include "foundation/Json.hpp"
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

    // A page that logs without end costs bounded memory.
    static constexpr std::size_t maximumEntries = 300;
    static constexpr std::size_t maximumEntryCharacters = 4000;

    // The label the console panel shows beside a line.
    static std::string label(Level level);

    PageConsole() = default;
    PageConsole(const PageConsole&) = delete;
    PageConsole& operator=(const PageConsole&) = delete;

    // Oldest first.
    const std::vector<Entry>& entries() const { return entries_; }
    // Told once per operation that changed the lines.
    sigc::connection observe(sigc::slot<void()> slot) { return changed_.connect(std::move(slot)); }

    // Adds a line cut to its first 4000 characters (white space kept); an empty
    // line is not added. The oldest lines go beyond 300.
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
    std::vector<Entry> entries_;
    sigc::signal<void()> changed_;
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
