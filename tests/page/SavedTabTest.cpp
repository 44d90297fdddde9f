/*
 * Pins down the JSON form of a saved tab and the limits its validation applies. Reading and
 * validating are separate steps: fromJSON throws on a missing required key or a wrong type, while
 * validate answers true or false about the values of a tab already built. fullTab supplies a tab
 * with its optional fields filled, which the write tests encode and the limit test alters one
 * field at a time. Each use gets a new tab, so no change carries over from one check to the next.
 */
#include "page/SavedTab.hpp"

#include "foundation/Json.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace norvale;

namespace {

// The hex letters are upper case on purpose: the writer's output is compared with this text, and a
// lower-case spelling of the same id is read back and must compare equal.
const char* const kID = "0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D";
const char* const kGroup = "11111111-2222-4333-8444-555555555555";

// Must itself pass validation, because the limit cases start from it and blame any refusal on the
// one field they change.
SavedTab fullTab() {
    SavedTab tab;
    tab.id = *Uuid::parse(kID);
    tab.title = "Örnek sayfa";
    tab.url = "https://example.com/a?b#c";
    tab.zoom = 1.25;
    // A zero byte and 0xff show that binary data survives: the four bytes become "AAEC/w==", which
    // includes a slash and padding.
    tab.interactionState = Bytes{0, 1, 2, 0xff};
    tab.pinned = true;
    tab.groupID = *Uuid::parse(kGroup);
    tab.customTitle = "Mine";
    tab.fileBookmark = Bytes{'/', 't', 'm', 'p'};
    tab.folderBookmark = Bytes{'/'};
    return tab;
}

TEST(SavedTabTest, WritesEveryFieldInOrderAndReadsItBack) {
    const SavedTab tab = fullTab();
    // Comparing the whole text, not parsed values, also fixes key order, the number format and
    // unescaped UTF-8 in the title.
    EXPECT_EQ(json::encode(tab.toJSON()),
              std::string(R"({"id":")") + kID +
                  R"(","title":"Örnek sayfa","url":"https://example.com/a?b#c","zoom":1.25,)"
                  R"("interactionState":"AAEC/w==","pinned":true,"groupID":")" +
                  kGroup + R"(","customTitle":"Mine","fileBookmark":"L3RtcA==","folderBookmark":"Lw=="})");
    EXPECT_EQ(SavedTab::fromJSON(json::parse(json::encode(tab.toJSON()))), tab);
}

TEST(SavedTabTest, AbsentOptionalsAreLeftOutAndNullReadsAsAbsent) {
    SavedTab bare;
    bare.id = *Uuid::parse(kID);
    // The title is written even when empty, since a read without that key fails; the unset
    // optionals produce no key at all.
    EXPECT_EQ(json::encode(bare.toJSON()), std::string(R"({"id":")") + kID + R"(","title":""})");

    // Keys in any order, a lower-case UUID, nulls and unknown keys.
    const auto read = SavedTab::fromJSON(json::parse(
        R"({"future":{"x":1},"title":"t","zoom":null,"pinned":null,"id":"0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d"})"));
    EXPECT_EQ(read.id, bare.id);
    EXPECT_EQ(read.title, "t");
    EXPECT_FALSE(read.zoom);
    // Tests that no value is present, which differs from a stored false, checked below.
    EXPECT_FALSE(read.pinned);
    EXPECT_FALSE(read.url);
    // A false pin is kept as written.
    EXPECT_EQ(
        SavedTab::fromJSON(json::parse(std::string(R"({"id":")") + kID + R"(","title":"","pinned":false})")).pinned,
        false);
}

TEST(SavedTabTest, MissingRequiredKeysAndWrongTypesFailTheRead) {
    // Only the key and value, without braces, so that each body can add its own faulty field after
    // a good id.
    const std::string id = std::string(R"("id":")") + kID + "\"";
    const std::string bodies[] = {
        R"({"title":"t"})",
        "{" + id + "}",
        "{" + id + R"(,"title":null})",
        R"({"id":"not-a-uuid","title":"t"})",
        "{" + id + R"(,"title":3})",
        "{" + id + R"(,"title":"t","url":5})",
        "{" + id + R"(,"title":"t","zoom":"1"})",
        "{" + id + R"(,"title":"t","pinned":1})",
        "{" + id + R"(,"title":"t","interactionState":"not base64!"})",
        "{" + id + R"(,"title":"t","fileBookmark":[47]})",
        "{" + id + R"(,"title":"t","groupID":"G"})",
    };
    // Each body is well-formed JSON, so the error comes from reading the fields and not from the
    // parser. A null title fails here, though null is accepted for an optional field.
    for (const auto& body : bodies) EXPECT_THROW(SavedTab::fromJSON(json::parse(body)), json::DecodingError) << body;
}

TEST(SavedTabTest, AZoomThatIsNotFiniteCannotBeWritten) {
    SavedTab tab = fullTab();
    // JSON has no number for NaN or infinity, so toJSON itself must throw, before any text is
    // encoded.
    tab.zoom = std::nan("");
    EXPECT_THROW(tab.toJSON(), json::EncodingError);
    tab.zoom = INFINITY;
    EXPECT_THROW(tab.toJSON(), json::EncodingError);
}

}  // namespace

namespace {

std::string repeated(const std::string& piece, std::size_t count) {
    std::string out;
    for (std::size_t i = 0; i < count; ++i) out += piece;
    return out;
}

// An address of exactly `length` characters.
std::string addressOfLength(std::size_t length) {
    // These are 20 characters, so a length of 8192 appends 8172 letters. A length under 20 would
    // wrap around in the unsigned subtraction.
    std::string address = "https://example.com/";
    address.append(length - address.size(), 'a');
    return address;
}

TEST(SavedTabTest, ValidationAtEachLimitAndOneOver) {
    // "e" with a combining acute accent: one character of two code points.
    const std::string accented = "e\u0301";
    struct Case {
        const char* what;
        std::function<void(SavedTab&)> change;
        bool valid;
    };
    // The 512 accented characters are 1024 code points and 1536 UTF-8 bytes, so their acceptance
    // shows that titles are limited by visible characters. Bookmarks and interaction state are
    // limited by bytes.
    const Case cases[] = {
        {"every field at rest", [](SavedTab&) {}, true},
        {"title of 512 characters", [&](SavedTab& t) { t.title = repeated(accented, 512); }, true},
        {"title of 513 characters", [&](SavedTab& t) { t.title = repeated(accented, 513); }, false},
        {"empty title", [](SavedTab& t) { t.title.clear(); }, true},
        {"custom title of 512", [&](SavedTab& t) { t.customTitle = repeated(accented, 512); }, true},
        {"custom title of 513", [&](SavedTab& t) { t.customTitle = repeated(accented, 513); }, false},
        {"zoom 0.25", [](SavedTab& t) { t.zoom = 0.25; }, true},
        {"zoom 5", [](SavedTab& t) { t.zoom = 5; }, true},
        {"zoom 0.2", [](SavedTab& t) { t.zoom = 0.2; }, false},
        {"zoom 5.5", [](SavedTab& t) { t.zoom = 5.5; }, false},
        {"zoom NaN", [](SavedTab& t) { t.zoom = std::nan(""); }, false},
        {"interaction state of 32768 bytes", [](SavedTab& t) { t.interactionState = Bytes(32768, 7); }, true},
        {"interaction state of 32769 bytes", [](SavedTab& t) { t.interactionState = Bytes(32769, 7); }, false},
        {"file bookmark of 65536 bytes", [](SavedTab& t) { t.fileBookmark = Bytes(65536, 1); }, true},
        {"file bookmark of 65537 bytes", [](SavedTab& t) { t.fileBookmark = Bytes(65537, 1); }, false},
        {"folder bookmark of 65537 bytes", [](SavedTab& t) { t.folderBookmark = Bytes(65537, 1); }, false},
        {"address of 8192 characters", [](SavedTab& t) { t.url = addressOfLength(8192); }, true},
        {"address of 8193 characters", [](SavedTab& t) { t.url = addressOfLength(8193); }, false},
        {"no address", [](SavedTab& t) { t.url.reset(); }, true},
        {"upper-case web scheme", [](SavedTab& t) { t.url = "HTTPS://example.com/"; }, true},
        {"ftp", [](SavedTab& t) { t.url = "ftp://example.com/file"; }, false},
        {"http without a host", [](SavedTab& t) { t.url = "http:///path"; }, false},
        {"http with a user", [](SavedTab& t) { t.url = "http://user@example.com/"; }, false},
        {"a page of the engine", [](SavedTab& t) { t.url = "about:blank"; }, false},
        {"not an address", [](SavedTab& t) { t.url = "example.com"; }, false},
        {"local file", [](SavedTab& t) { t.url = "file:///home/user/notes.txt"; }, true},
        {"local file on localhost", [](SavedTab& t) { t.url = "file://LOCALHOST/tmp/a.html"; }, true},
        {"file on another host", [](SavedTab& t) { t.url = "file://server/share/a.html"; }, false},
        // Neither the pin nor the group is examined.
        {"a group that names nothing", [](SavedTab& t) { t.groupID = Uuid::random(); }, true},
    };
    for (const auto& c : cases) {
        // Built anew for each case, so an earlier invalid value cannot fail a later one.
        SavedTab tab = fullTab();
        c.change(tab);
        EXPECT_EQ(tab.validate(), c.valid) << c.what;
    }
}

}  // namespace
