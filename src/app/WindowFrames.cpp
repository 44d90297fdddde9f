/*
 * Remembers window sizes by name in a list running from the longest untouched to the newest, and
 * keeps it in a versioned JSON file. Loading passes each stored frame through the same remember
 * that later changes use, and save writes only when something has changed. Failures to load or
 * save are swallowed: sizes may be lost, but windows still open.
 */
#include "app/WindowFrames.hpp"

#include <algorithm>

namespace norvale {

namespace {

struct StoredFrames {
    int version = 1;
    std::vector<WindowFrame> frames;

    static StoredFrames fromJSON(const json::Json& j) {
        StoredFrames stored;
        stored.version = json::required<int>(j, "version");
        stored.frames = json::required<std::vector<WindowFrame>>(j, "frames");
        return stored;
    }
    json::Json toJSON() const {
        json::Json j = json::Json::object();
        json::put(j, "version", version);
        json::put(j, "frames", frames);
        return j;
    }
};

// The largest side itself is still allowed; zero, negative sizes and an empty name are not.
bool isUsable(const WindowFrame& frame) {
    return !frame.name.empty() && frame.width > 0 && frame.height > 0 && frame.width <= WindowFrames::largestSide &&
           frame.height <= WindowFrames::largestSide;
}

}  // namespace

WindowFrame WindowFrame::fromJSON(const json::Json& j) {
    WindowFrame frame;
    frame.name = json::required<std::string>(j, "name");
    frame.width = json::required<int>(j, "width");
    frame.height = json::required<int>(j, "height");
    // An entry without this key counts as not maximized.
    frame.maximized = json::optional<bool>(j, "maximized").value_or(false);
    return frame;
}

json::Json WindowFrame::toJSON() const {
    json::Json j = json::Json::object();
    json::put(j, "name", name);
    json::put(j, "width", width);
    json::put(j, "height", height);
    json::put(j, "maximized", maximized);
    return j;
}

WindowFrames::WindowFrames(std::optional<AtomicJSONFile> file) : file_(std::move(file)) {
    if (!file_) return;
    try {
        const auto stored = file_->load<StoredFrames>();
        if (!stored || stored->version != 1) return;
        // Going through remember applies the limit on the count and lets the later of two entries
        // with one name win.
        for (const auto& frame : stored->frames)
            if (isUsable(frame)) remember(frame);
        // Remembering marked the list as changed, but it only repeats what the file holds.
        changed_ = false;
    } catch (const std::exception&) {
        // Set aside or unreadable: start without sizes.
    }
}

WindowFrames& WindowFrames::shared() {
    static WindowFrames frames = [] {
        try {
            return WindowFrames(AtomicJSONFile::inStateFolder(fileName, maximumBytes));
        } catch (const std::exception&) {
            // Without a file the sizes last for this run only, and save does nothing.
            return WindowFrames(std::nullopt);
        }
    }();
    return frames;
}

std::optional<WindowFrame> WindowFrames::frame(const std::string& name) const {
    const auto found = std::find_if(frames_.begin(), frames_.end(), [&](const auto& f) { return f.name == name; });
    if (found == frames_.end()) return std::nullopt;
    return *found;
}

void WindowFrames::remember(WindowFrame frame) {
    if (!isUsable(frame)) return;
    const auto found = std::find_if(frames_.begin(), frames_.end(), [&](const auto& f) { return f.name == frame.name; });
    if (found != frames_.end()) {
        // An equal frame that is not the newest must still move to the end, or it would be dropped
        // too early.
        if (*found == frame && found + 1 == frames_.end()) return;
        frames_.erase(found);
    }
    frames_.push_back(std::move(frame));
    // The front is the frame longest untouched.
    if (frames_.size() > maximumFrames) frames_.erase(frames_.begin());
    changed_ = true;
}

void WindowFrames::save() {
    if (!file_ || !changed_) return;
    try {
        file_->save(StoredFrames{1, frames_});
        // Cleared only after a successful write, so a failed one is tried again at the next save.
        changed_ = false;
    } catch (const std::exception&) {
    }
}

}  // namespace norvale
