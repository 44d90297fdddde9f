#include "page/console/PageConsole.hpp"

#include "foundation/Language.hpp"

#include <gtest/gtest.h>

using namespace norvale;
using Level = PageConsole::Level;

namespace {

class PageConsoleTest : public ::testing::Test {
protected:
    void SetUp() override {
        connection_ = console.observe([this] { ++changes; });
    }
    void TearDown() override {
        connection_.disconnect();
        LanguageCenter::shared().setLanguage(AppLanguage::en);
    }
    std::vector<std::string> texts() const {
        std::vector<std::string> out;
        for (const auto& e : console.entries()) out.push_back(e.text);
        return out;
    }

    ManualScheduler clock;
    PageConsole console{clock};
    int changes = 0;

private:
    sigc::connection connection_;
};

TEST_F(PageConsoleTest, AppendCutsToFourThousandCharactersAndSkipsEmptyLines) {
    console.append(Level::log, "");
    clock.runDue();
    EXPECT_TRUE(console.entries().empty());
    EXPECT_EQ(changes, 0);

    console.append(Level::warn, std::string(5000, 'x'));
    console.append(Level::log, "   ");
    // Characters, not bytes: 4001 two-byte letters keep 4000 of them.
    std::string turkish;
    for (int i = 0; i < 4001; ++i) turkish += "ş";
    console.append(Level::error, turkish);

    ASSERT_EQ(console.entries().size(), 3u);
    // Told once, on the next turn, for all three.
    EXPECT_EQ(changes, 0);
    clock.runDue();
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(console.entries()[0].text, std::string(4000, 'x'));
    EXPECT_EQ(console.entries()[0].level, Level::warn);
    EXPECT_EQ(console.entries()[1].text, "   ");
    EXPECT_EQ(console.entries()[2].text.size(), 8000u);
    EXPECT_NE(console.entries()[0].id, console.entries()[1].id);
}

TEST_F(PageConsoleTest, KeepsTheNewestThreeHundredLines) {
    for (int i = 1; i <= 301; ++i) console.append(Level::log, std::to_string(i));
    ASSERT_EQ(console.entries().size(), 300u);
    EXPECT_EQ(console.entries().front().text, "2");
    EXPECT_EQ(console.entries().back().text, "301");
    // One notification for the turn, however many lines it brought.
    clock.runDue();
    EXPECT_EQ(changes, 1);

    console.clear();
    EXPECT_TRUE(console.entries().empty());
    clock.runDue();
    EXPECT_EQ(changes, 2);
    console.clear();
    clock.runDue();
    EXPECT_EQ(changes, 2);
}

TEST_F(PageConsoleTest, LinesAndTheWholeConsoleAreBoundedInBytes) {
    // One letter with many accents is one character of any length.
    std::string accented = "a";
    for (int i = 0; i < 100000; ++i) accented += "\u0301";
    console.append(Level::log, accented);
    ASSERT_EQ(console.entries().size(), 1u);
    const std::string& kept = console.entries()[0].text;
    EXPECT_LE(kept.size(), PageConsole::maximumEntryBytes);
    EXPECT_GT(kept.size(), PageConsole::maximumEntryBytes - 2);
    EXPECT_EQ(accented.compare(0, kept.size(), kept), 0);

    // Lines of 4000 characters and about 60,000 bytes each: the oldest go
    // once the total passes 2 MiB.
    std::string heavy;
    for (int i = 0; i < 3998; ++i) heavy += "a\u0301\u0301\u0301\u0301\u0301\u0301\u0301";
    for (int i = 10; i < 60; ++i) console.append(Level::log, std::to_string(i) + heavy);
    std::size_t total = 0;
    for (const auto& entry : console.entries()) total += entry.text.size();
    EXPECT_LE(total, PageConsole::maximumTotalBytes);
    EXPECT_GT(total, PageConsole::maximumTotalBytes - 70000);
    EXPECT_EQ(console.entries().back().text.substr(0, 2), "59");
    EXPECT_EQ(console.entries().back().text.size(), 2 + heavy.size());
    EXPECT_LT(console.entries().size(), 40u);
}

TEST_F(PageConsoleTest, MessagesFromThePageNeedATextAndFallBackToLog) {
    struct Case {
        const char* body;
        std::optional<Level> added;
    };
    const Case cases[] = {
        {R"({"level":"warn","text":"w"})", Level::warn},
        {R"({"level":"result","text":"r","page":"https://example.com/"})", Level::result},
        {R"({"text":"plain"})", Level::log},
        {R"({"level":"WARN","text":"capitals"})", Level::log},
        {R"({"level":"fatal","text":"unknown"})", Level::log},
        {R"({"level":3,"text":"number level"})", Level::log},
        {R"({"level":"warn"})", std::nullopt},
        {R"({"level":"warn","text":42})", std::nullopt},
        {R"({"level":"warn","text":""})", std::nullopt},
        {R"(["log","text"])", std::nullopt},
        {R"("text")", std::nullopt},
        {"null", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        const std::size_t before = console.entries().size();
        console.appendMessage(json::parse(c.body));
        if (c.added) {
            ASSERT_EQ(console.entries().size(), before + 1);
            EXPECT_EQ(console.entries().back().level, *c.added);
        } else {
            EXPECT_EQ(console.entries().size(), before);
        }
    }
}

TEST_F(PageConsoleTest, PageChangeWritesASeparatorOnlyAfterOtherLines) {
    console.pageChanged(std::string("https://example.com/"));
    clock.runDue();
    EXPECT_TRUE(console.entries().empty());
    EXPECT_EQ(changes, 0);

    console.append(Level::log, "hello");
    console.pageChanged(std::string("https://example.com/next"));
    LanguageCenter::shared().setLanguage(AppLanguage::tr);
    console.pageChanged(std::nullopt);
    EXPECT_EQ(texts(),
              (std::vector<std::string>{"hello", "— https://example.com/next loaded —", "— yeni sayfa yüklendi —"}));
    EXPECT_EQ(console.entries()[1].level, Level::info);
    LanguageCenter::shared().setLanguage(AppLanguage::en);
    console.pageChanged(std::nullopt);
    EXPECT_EQ(console.entries().back().text, "— new page loaded —");
}

TEST_F(PageConsoleTest, LevelLabelsInBothLanguages) {
    const std::tuple<Level, const char*, const char*> labels[] = {
        {Level::log, "log", "kayıt"},       {Level::info, "bilgi", "bilgi"},     {Level::warn, "warning", "uyarı"},
        {Level::error, "hata", "hata"},     {Level::debug, "debug", "ayıklama"}, {Level::input, "girdi", "girdi"},
        {Level::result, "result", "sonuç"},
    };
    ASSERT_EQ(std::size(labels), allCases<Level>().size());
    for (const auto& [level, english, turkish] : labels) {
        LanguageCenter::shared().setLanguage(AppLanguage::en);
        EXPECT_EQ(PageConsole::label(level), english);
        LanguageCenter::shared().setLanguage(AppLanguage::tr);
        EXPECT_EQ(PageConsole::label(level), turkish);
    }
}

}  // namespace
