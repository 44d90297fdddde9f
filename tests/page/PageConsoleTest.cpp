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

    PageConsole console;
    int changes = 0;

private:
    sigc::connection connection_;
};

TEST_F(PageConsoleTest, AppendCutsToFourThousandCharactersAndSkipsEmptyLines) {
    console.append(Level::log, "");
    EXPECT_TRUE(console.entries().empty());
    EXPECT_EQ(changes, 0);

    console.append(Level::warn, std::string(5000, 'x'));
    console.append(Level::log, "   ");
    // Characters, not bytes: 4001 two-byte letters keep 4000 of them.
    std::string turkish;
    for (int i = 0; i < 4001; ++i) turkish += "ş";
    console.append(Level::error, turkish);

    ASSERT_EQ(console.entries().size(), 3u);
    EXPECT_EQ(changes, 3);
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
    // One notification per append, the trimming one included.
    EXPECT_EQ(changes, 301);

    console.clear();
    EXPECT_TRUE(console.entries().empty());
    EXPECT_EQ(changes, 302);
    console.clear();
    EXPECT_EQ(changes, 302);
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
