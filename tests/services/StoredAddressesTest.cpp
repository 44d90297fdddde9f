#include "foundation/WebAddress.hpp"
#include "services/downloads/DownloadRecord.hpp"
#include "services/history/HistoryStore.hpp"

#include <gtest/gtest.h>

using namespace norvale;

namespace {

// Addresses as stored files may hold them, and whether a history entry or a
// download's resume data with each one loads. WebAddress::parse refuses some
// of them (marked): they were stored by earlier builds and must go on loading.
TEST(StoredAddressesTest, StoredHistoryAndResumeAddressesLoadAsBefore) {
    struct Case {
        const char* address;
        bool history;
        bool resume;
        bool webAddress;  // WebAddress::parse accepts it
    };
    const Case cases[] = {
        {"https://example.com/a?b#c", true, true, true},
        {"HTTP://EXAMPLE.COM:8080/", true, true, true},
        {"http://[::1]:8080/x", true, true, true},
        {"https://xn--igdr-l0a.com/", true, true, true},
        {"https://user@example.com/", false, false, true},
        {"https://:secret@example.com/", false, false, true},
        {"https:example.com", false, false, true},
        {"http:///path", false, false, true},
        {"ftp://example.com/", false, false, true},
        {"file:///tmp/a", false, false, true},
        {"not an address", false, false, false},
        {"", false, false, false},
        // Refused by WebAddress, loaded by the stored-record checks.
        {"https://example.com/a\u200Bb", true, true, false},
        {"https://example.com/a\tb", true, true, false},
        {"https://exa\u200Dmple.com/", true, true, false},
        {"https://ex%20ample.com/", true, true, false},
        {"https://ex^ample.com/", true, true, false},
        // Escapes: kept as written for history, decoded for resume data.
        {"https://example.com/%zz", false, false, false},
        {"https://example.com/a%00b", true, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(HistoryStore::isRecordable(c.address), c.history);
        const std::string resume =
            std::string("norvale-download-resume 1\naddress ") + c.address + "\nentity-tag \"v1\"\n";
        EXPECT_EQ(DownloadResumeData::decode(resume).has_value(), c.resume);
        EXPECT_EQ(WebAddress::parse(c.address).has_value(), c.webAddress);
    }
    // An address with a NUL inside was checked only up to the NUL; it is
    // refused now, as the rest of it would have gone unchecked.
    const std::string withNul("https://example.com/a\0https://b", 31);
    EXPECT_FALSE(HistoryStore::isRecordable(withNul));
    EXPECT_FALSE(DownloadResumeData::decode("norvale-download-resume 1\naddress " + withNul + "\nentity-tag \"v1\"\n"));
}

}  // namespace
