// The window list, and the remembered window frames. The first byte picks
// which.

#include "RoundTrip.hpp"

#include "app/BrowserWindows.hpp"
#include "app/WindowFrames.hpp"
#include "foundation/AtomicJSONFile.hpp"

#include <fstream>
#include <iterator>

using namespace norvale;

namespace {

void checkIndex(std::string_view text) {
    const auto index = BrowserWindows::Index::read(text);
    // Text that gives no index is refused input and ends the run.
    if (!index) return;
    const std::string saved = json::encode(json::encodeValue(*index));
    const auto again = BrowserWindows::Index::read(saved);
    // The comparison is with the index as first read, so differences between it and the input text
    // do not count.
    fuzz::check(again && *again == *index, "a saved window list loads back unchanged", saved);
}

// The frames go through their real file: loading keeps the usable ones, and
// a save after a change writes them with the new one.
void checkFrames(std::string_view text) {
    auto& scratch = fuzz::ScratchFolder::shared();
    const std::string path = scratch.write("frames.json", text);
    const WindowFrame added{"fuzz-window", 800, 600, false};
    std::string first;
    {
        // Each block destroys its WindowFrames before the next one opens the path, so the next
        // block depends on what reached the file and not on memory.
        WindowFrames frames(AtomicJSONFile(path, WindowFrames::maximumBytes));
        frames.remember(added);
        frames.save();
        fuzz::check(frames.frame(added.name) == added, "a remembered frame is kept");
    }
    {
        std::ifstream in(path, std::ios::binary);
        // Keeps the text of the first save for the failure messages, read before the second save
        // replaces it.
        first.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        WindowFrames frames(AtomicJSONFile(path, WindowFrames::maximumBytes));
        fuzz::check(frames.frame(added.name) == added, "a saved frame loads back", first);
        // A second frame is remembered, then the first one again, so the next save writes a
        // changed list in which the first frame must still be found.
        frames.remember(WindowFrame{"other", 10, 10, true});
        frames.remember(added);
        frames.save();
    }
    {
        WindowFrames frames(AtomicJSONFile(path, WindowFrames::maximumBytes));
        fuzz::check(frames.frame(added.name) == added, "a frame saved twice loads back", first);
    }
    // Empties the shared folder, so the next run does not start from the file of this one.
    scratch.clear();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input input(data, size);
    if (input.byte() % 2 == 0)
        checkIndex(input.rest());
    else
        checkFrames(input.rest());
    return 0;
}

// The '0' in front is byte 48, which is even, so the nested text goes to checkIndex. The frames
// are not reached from here.
std::string norvale::fuzz::nested(std::size_t levels, bool closed, int shape) {
    if (shape > 0) return {};
    return "0" + nestedJSON(levels, closed, R"("version":1,"windowIDs":["00000000-0000-0000-0000-000000000000"])");
}
