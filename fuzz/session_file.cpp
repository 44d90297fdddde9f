// A window's session file, as SessionRepository reads and writes it.

#include "RoundTrip.hpp"

#include "model/session/BrowserSession.hpp"
#include "model/session/SessionError.hpp"

using namespace norvale;

namespace {

// The reading of SessionRepository::load.
BrowserSession loaded(BrowserSession decoded) {
    // Has to come before validate: an invalid tab map is taken out first, so it is no longer there
    // when the session is checked.
    decoded.leaveOutInvalidTabMaps();
    return std::move(decoded).validate();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::optional<BrowserSession> session;
    try {
        // Reading can be refused at two stages, decoding and validation, and each has its own
        // exception; both end the run quietly.
        session = loaded(json::decode<BrowserSession>(json::parse(fuzz::textOf(data, size))));
    } catch (const json::DecodingError&) {
        return 0;
    } catch (const SessionError&) {
        return 0;
    }
    // The writing of SessionRepository::save, and what the window writes.
    for (const BrowserSession& written : {*session, session->writableCopy()}) {
        const std::string text = json::encode(written.validate().toJSON());
        BrowserSession again;
        try {
            again = loaded(json::decode<BrowserSession>(json::parse(text)));
        } catch (const std::exception& e) {
            fuzz::fail("a saved session loads again", std::string(e.what()) + "\n" + text);
        }
        // The text was written from the validated session, so the comparison validates again
        // instead of using the raw one.
        fuzz::check(again == written.validate(), "a saved session loads back unchanged", text);
        fuzz::check(json::encode(again.toJSON()) == text, "a reloaded session saves the same text", text);
    }
    // The tabs of the session as first read are checked one by one, apart from the round trips
    // above.
    for (const auto& tab : session->tabs) fuzz::check(tab.validate(), "every tab read is within its limits");
    return 0;
}

std::string norvale::fuzz::nested(std::size_t levels, bool closed, int shape) {
    if (shape > 0) return {};
    return nestedJSON(levels, closed, R"("version":1,"tabs":[])");
}
