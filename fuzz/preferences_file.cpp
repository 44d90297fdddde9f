// The preferences file.

#include "RoundTrip.hpp"

#include "foundation/StoredPreferences.hpp"

using namespace norvale;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The record is moved through normalized, which gives the form the round trip works with. The
    // result is not used, as this target adds no checks of its own.
    fuzz::checkRoundTrip<StoredPreferences>(fuzz::textOf(data, size),
                                            [](StoredPreferences record) { return normalized(std::move(record)); });
    return 0;
}

// One shape exists; a higher number gives an empty string.
std::string norvale::fuzz::nested(std::size_t levels, bool closed, int shape) {
    if (shape > 0) return {};
    return nestedJSON(levels, closed, R"("version":1,"historyEnabled":true,"contentBlockerEnabled":true)");
}
