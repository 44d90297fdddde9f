#pragma once

// Window sizes remembered per frame name ("Norvale.MainWindow",
// "Norvale.Window.<id>", "Norvale.PrivateWindow") in a small state file.
// GTK cannot place windows, so only the size and the maximized state are
// kept; where a window goes is the window manager's choice.

#include "foundation/AtomicJSONFile.hpp"
#include "foundation/Json.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace norvale {

struct WindowFrame {
    std::string name;
    int width = 0;
    int height = 0;
    bool maximized = false;

    static WindowFrame fromJSON(const json::Json& j);
    json::Json toJSON() const;
    friend bool operator==(const WindowFrame&, const WindowFrame&) = default;
};

class WindowFrames {
public:
    static constexpr const char* fileName = "window-frames-v1.json";
    static constexpr std::int64_t maximumBytes = 65'536;
    // Every window has a name of its own, so old names are dropped, the
    // least recently remembered first.
    static constexpr std::size_t maximumFrames = 128;
    // Sizes outside this range are not taken from the file.
    static constexpr int largestSide = 32'768;

    // Without a file the sizes are kept for this run only. Reads the file
    // once; an unreadable one is set aside and starts an empty list.
    explicit WindowFrames(std::optional<AtomicJSONFile> file);
    // The file in the state folder, read on first use.
    static WindowFrames& shared();

    std::optional<WindowFrame> frame(const std::string& name) const;
    // Remembers the frame under its name as the most recent one; writes
    // nothing.
    void remember(WindowFrame frame);
    // Writes the list when it changed since the last save; failures are
    // silent (a size is not worth a message).
    void save();

private:
    std::optional<AtomicJSONFile> file_;
    std::vector<WindowFrame> frames_;  // least recent first
    bool changed_ = false;
};

}  // namespace norvale
