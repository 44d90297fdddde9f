/*
 * Counts a page's playing and part-way paused media elements with an injected script, and turns
 * the posted counts into the state a tab shows. A posted value is checked for depth, written out
 * as JSON text, then checked for length, shape and range before it becomes a report. The suspend
 * and resume scripts work on the list the injected script keeps in the page, so they do nothing
 * where it never ran.
 */
#include "page/media/PageMediaControl.hpp"

#include "foundation/Json.hpp"

#include <utility>
#include <vector>

namespace norvale {

// Media events do not bubble, so the document listens in the capture phase. A report equal to the
// last one is dropped: a second pause event that leaves the counts at 1 and 0 posts nothing.
// Resuming skips elements that have left the document.
const char* const mediaControlScript = R"JS(
(() => {
    if (window.top !== window || window.__tovelMedia) return;
    const state = { suspended: [] };
    window.__tovelMedia = state;
    const elements = () => Array.from(document.querySelectorAll('audio, video'));
    const isPlaying = (m) => !m.paused && !m.ended && m.readyState > 2;
    const isPausedPartWay = (m) => m.paused && !m.ended && m.currentTime > 0;
    let last = '';
    const report = () => {
        const all = elements();
        const message = {
            playing: Math.min(all.filter(isPlaying).length, 100000),
            paused: Math.min(all.filter(isPausedPartWay).length, 100000),
        };
        const text = JSON.stringify(message);
        if (text === last) return;
        last = text;
        try { window.webkit.messageHandlers.tovelMedia.postMessage(message); } catch (e) {}
    };
    for (const type of ['playing', 'pause', 'ended', 'emptied'])
        document.addEventListener(type, report, true);
    state.report = report;
    state.suspend = () => {
        const playing = elements().filter((m) => !m.paused && !m.ended);
        for (const m of playing) m.pause();
        state.suspended = playing;
    };
    state.resume = () => {
        const suspended = state.suspended;
        state.suspended = [];
        for (const m of suspended)
            if (m.isConnected) m.play().catch(() => {});
    };
})();
)JS";

const char* const mediaSuspendScript = "window.__tovelMedia && window.__tovelMedia.suspend(); undefined";
const char* const mediaResumeScript = "window.__tovelMedia && window.__tovelMedia.resume(); undefined";

namespace {

std::optional<int> count(const json::Json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end() || !it->is_number_integer()) return std::nullopt;
    // Unsigned and signed integers alike, without wrapping.
    if (it->is_number_unsigned()) {
        const auto value = it->get<std::uint64_t>();
        // Compared at full width before narrowing: 4294967297 cast to a 32-bit int first would
        // pass as 1.
        if (value > static_cast<std::uint64_t>(PageMediaReport::maximumCount)) return std::nullopt;
        return static_cast<int>(value);
    }
    const auto value = it->get<std::int64_t>();
    if (value < 0 || value > PageMediaReport::maximumCount) return std::nullopt;
    return static_cast<int>(value);
}

}  // namespace

std::optional<PageMediaReport> parseMediaMessage(std::string_view text) {
    if (text.size() > PageMediaReport::maximumMessageBytes) return std::nullopt;
    // With exceptions turned off, malformed text comes back as a discarded value, tested next.
    const auto message = json::Json::parse(text, nullptr, false);
    if (message.is_discarded() || !message.is_object()) return std::nullopt;
    const auto playing = count(message, "playing");
    const auto paused = count(message, "paused");
    if (!playing || !paused) return std::nullopt;
    return PageMediaReport{*playing, *paused};
}

namespace {

// Whether a value nests deeper than `limit` containers; walked with a list of
// its own rather than the call stack.
bool nestsDeeperThan(const json::Json& value, std::size_t limit) {
    // The outermost value has depth 1. With a limit of 512, 513 nested arrays are refused, as
    // their brackets alone take 1026 bytes, over the 1024 allowed.
    std::vector<std::pair<const json::Json*, std::size_t>> pending{{&value, 1}};
    while (!pending.empty()) {
        const auto [item, depth] = pending.back();
        pending.pop_back();
        if (!item->is_structured()) continue;
        if (depth > limit) return true;
        for (const auto& child : *item) pending.emplace_back(&child, depth + 1);
    }
    return false;
}

}  // namespace

std::optional<PageMediaReport> mediaReportOf(const json::Json& body) {
    // Each level of nesting takes at least its two brackets in the text.
    if (nestsDeeperThan(body, PageMediaReport::maximumMessageBytes / 2)) return std::nullopt;
    return parseMediaMessage(json::encode(body));
}

TabMedia pageMedia(const PageMediaReport& report, bool playingAudio) {
    // Audible sound wins over the counts: none playing, two paused and audio on still gives
    // playing.
    if (report.playing > 0 || playingAudio) return TabMedia::playing;
    if (report.paused > 0) return TabMedia::paused;
    return TabMedia::silent;
}

}  // namespace norvale
