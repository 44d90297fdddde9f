/*
 * Checks that the language set on the shared LanguageCenter decides which of two texts
 * localizedText returns, on the main thread and on others. Observers must hear of real changes
 * only, and the language codes must convert strictly to and from text and JSON. The center
 * outlives each test, so the fixture puts English back.
 */
#include "foundation/Language.hpp"

#include <gtest/gtest.h>

#include <future>
#include <thread>

using namespace norvale;

namespace {

std::string chooseOnAnotherThread() {
    // The async policy forces a separate thread; the default policy may defer the work to get(),
    // which would run it on the calling thread.
    return std::async(std::launch::async, [] { return localizedText("Open", "Aç"); }).get();
}

class LanguageTest : public ::testing::Test {
protected:
    // Runs even after a failed check, so the next test can count on starting in English.
    void TearDown() override { LanguageCenter::shared().setLanguage(AppLanguage::en); }
};

TEST_F(LanguageTest, EnglishUntilTurkishIsChosenOnEveryThread) {
    EXPECT_TRUE(isMainThread());
    EXPECT_EQ(LanguageCenter::shared().language(), AppLanguage::en);
    EXPECT_EQ(localizedText("Open", "Aç"), "Open");
    EXPECT_EQ(chooseOnAnotherThread(), "Open");

    LanguageCenter::shared().setLanguage(AppLanguage::tr);
    EXPECT_EQ(localizedText("Open", "Aç"), "Aç");
    EXPECT_EQ(chooseOnAnotherThread(), "Aç");
    // The chosen text is returned as it stands, even when empty.
    EXPECT_EQ(localizedText("Open", ""), "");
    EXPECT_EQ(localizedText(" a ", " b "), " b ");

    LanguageCenter::shared().setLanguage(AppLanguage::en);
    EXPECT_EQ(localizedText("Open", "Aç"), "Open");
    EXPECT_EQ(chooseOnAnotherThread(), "Open");
}

TEST_F(LanguageTest, SettingTheSameLanguageSendsNoChange) {
    int changes = 0;
    auto connection = LanguageCenter::shared().observe([&] { ++changes; });
    LanguageCenter::shared().setLanguage(AppLanguage::en);
    EXPECT_EQ(changes, 0);
    LanguageCenter::shared().setLanguage(AppLanguage::tr);
    // The repeat must stay silent: the count goes from 0 to 1 over these two calls, not to 2.
    LanguageCenter::shared().setLanguage(AppLanguage::tr);
    EXPECT_EQ(changes, 1);
    LanguageCenter::shared().setLanguage(AppLanguage::en);
    EXPECT_EQ(changes, 2);
    // The observer holds a reference to the local counter, so it must be gone before the test
    // returns.
    connection.disconnect();
}

TEST_F(LanguageTest, RawValuesAndCases) {
    EXPECT_EQ(allCases<AppLanguage>(), (std::vector<AppLanguage>{AppLanguage::en, AppLanguage::tr}));
    EXPECT_EQ(rawValue(AppLanguage::tr), "tr");
    EXPECT_EQ(fromRawValue<AppLanguage>("en"), AppLanguage::en);
    // Matching is case-sensitive.
    EXPECT_EQ(fromRawValue<AppLanguage>("EN"), std::nullopt);
    EXPECT_EQ(fromRawValue<AppLanguage>("de"), std::nullopt);
    EXPECT_EQ(json::encode(json::encodeValue(AppLanguage::tr)), "\"tr\"");
    EXPECT_THROW(json::decode<AppLanguage>(json::parse("\"fr\"")), json::DecodingError);
}

}  // namespace
