#include "page/SavedTab.hpp"

#include "foundation/Json.hpp"

#include <gtest/gtest.h>

#include <cmath>

using namespace norvale;

namespace {

const char* const kID = "0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D";
const char* const kGroup = "11111111-2222-4333-8444-555555555555";

SavedTab fullTab() {
    SavedTab tab;
    tab.id = *Uuid::parse(kID);
    tab.title = "Örnek sayfa";
    tab.url = "https://example.com/a?b#c";
    tab.zoom = 1.25;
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
    EXPECT_EQ(json::encode(bare.toJSON()), std::string(R"({"id":")") + kID + R"(","title":""})");

    // Keys in any order, a lower-case UUID, nulls and unknown keys.
    const auto read = SavedTab::fromJSON(json::parse(
        R"({"future":{"x":1},"title":"t","zoom":null,"pinned":null,"id":"0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d"})"));
    EXPECT_EQ(read.id, bare.id);
    EXPECT_EQ(read.title, "t");
    EXPECT_FALSE(read.zoom);
    EXPECT_FALSE(read.pinned);
    EXPECT_FALSE(read.url);
    // A false pin is kept as written.
    EXPECT_EQ(
        SavedTab::fromJSON(json::parse(std::string(R"({"id":")") + kID + R"(","title":"","pinned":false})")).pinned,
        false);
}

TEST(SavedTabTest, MissingRequiredKeysAndWrongTypesFailTheRead) {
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
    for (const auto& body : bodies) EXPECT_THROW(SavedTab::fromJSON(json::parse(body)), json::DecodingError) << body;
}

TEST(SavedTabTest, AZoomThatIsNotFiniteCannotBeWritten) {
    SavedTab tab = fullTab();
    tab.zoom = std::nan("");
    EXPECT_THROW(tab.toJSON(), json::EncodingError);
    tab.zoom = INFINITY;
    EXPECT_THROW(tab.toJSON(), json::EncodingError);
}

}  // namespace
