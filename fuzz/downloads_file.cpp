// The downloads history file, and the resume data kept beside the partial
// file of a stopped download. The first byte picks which.

#include "RoundTrip.hpp"

#include "services/downloads/DownloadCoordinator.hpp"
#include "services/downloads/DownloadRecord.hpp"

using namespace norvale;

namespace {

using SavedDownload = DownloadCoordinator::SavedDownload;

// The list as the coordinator keeps it: the newest records within its limit.
std::vector<SavedDownload> kept(std::vector<SavedDownload> list) {
    // Dropping from the front leaves the records at the end of the list, in their order: with
    // three records over the limit, the first three go. The size test has to come first, since
    // stepping back from the end by more than the list holds would be undefined.
    if (list.size() > DownloadCoordinator::recordLimit)
        list.erase(list.begin(), list.end() - static_cast<std::ptrdiff_t>(DownloadCoordinator::recordLimit));
    return list;
}

// Compares the first loading with the second, not with the input, because loading may already have
// shortened the list.
void checkHistory(std::string_view text) {
    std::vector<SavedDownload> loaded;
    try {
        loaded = kept(json::decode<std::vector<SavedDownload>>(json::parse(text)));
    } catch (const json::DecodingError&) {
        // Text that does not decode is a valid outcome and ends the run. An exception of another
        // type is not caught here.
        return;
    }
    const std::string saved = json::encode(json::encodeValue(loaded));
    std::vector<SavedDownload> again;
    try {
        again = kept(json::decode<std::vector<SavedDownload>>(json::parse(saved)));
    } catch (const std::exception& e) {
        // The catch is wider than the one above: this text came from our own encoder, so no
        // exception is acceptable.
        fuzz::fail("a saved downloads history loads again", std::string(e.what()) + "\n" + saved);
    }
    // Comes before the loop, which indexes the first list by the size of the second.
    fuzz::check(again.size() == loaded.size(), "a saved history keeps every record", saved);
    for (std::size_t i = 0; i < again.size(); ++i)
        fuzz::check(again[i].destination == loaded[i].destination && again[i].id == loaded[i].id,
                    "a saved record loads back with its destination", saved);
    // Covers the fields that the loop above does not compare.
    fuzz::check(json::encode(json::encodeValue(again)) == saved, "a reloaded history saves the same text", saved);
}

void checkResumeData(std::string_view bytes) {
    const auto data = DownloadResumeData::decode(bytes);
    if (!data) return;
    const std::string saved = data->encode();
    const auto again = DownloadResumeData::decode(saved);
    fuzz::check(again && *again == *data, "resume data loads back unchanged", saved);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input input(data, size);
    if (input.byte() % 2 == 0)
        checkHistory(input.rest());
    else
        checkResumeData(input.rest());
    return 0;
}

// The leading '0' is byte 48, which is even, so the nested arrays go to checkHistory.
std::string norvale::fuzz::nested(std::size_t levels, bool closed, int shape) {
    if (shape > 0) return {};
    std::string text = "0";
    text.append(levels, '[');
    if (closed) text.append(levels, ']');
    return text;
}
