#pragma once

// The page's audio and video elements as the tab sees them: a page script in
// the browser's own script world reports how many of the top document's
// media elements play and how many stand paused part-way, and pauses or
// resumes them on request. Its messages come from the page's process and are
// read as untrusted input.

#include "foundation/JsonFwd.hpp"
#include "foundation/PageStates.hpp"

#include <cstddef>
#include <optional>
#include <string_view>

namespace norvale {

inline constexpr const char* pageScriptWorld = "tr.tovel.Norvale.context";
inline constexpr const char* mediaStateHandler = "tovelMedia";

// Installed at the start of the top document. Posts {playing, paused} to
// mediaStateHandler whenever an element starts, pauses, ends or is emptied.
extern const char* const mediaControlScript;
// Evaluated in pageScriptWorld: pause every playing element and remember it;
// play the remembered ones again.
extern const char* const mediaSuspendScript;
extern const char* const mediaResumeScript;

struct PageMediaReport {
    // The script never counts past this; larger numbers are refused.
    static constexpr int maximumCount = 100000;
    static constexpr std::size_t maximumMessageBytes = 1024;

    int playing = 0;
    int paused = 0;
    friend bool operator==(const PageMediaReport&, const PageMediaReport&) = default;
};

// The message's JSON text: an object whose `playing` and `paused` are whole
// numbers from 0 to maximumCount. Anything else gives none.
std::optional<PageMediaReport> parseMediaMessage(std::string_view json);
// The same for a posted value, read as its compact JSON text. A value nested
// deeper than such a text can be within maximumMessageBytes gives none
// before it is written out, so no depth a page sends reaches the writer.
std::optional<PageMediaReport> mediaReportOf(const json::Json& body);

// What the tab shows: playing when an element plays or the web view plays
// audio, paused when an element stands paused part-way, silent otherwise.
TabMedia pageMedia(const PageMediaReport& report, bool playingAudio);

}  // namespace norvale
