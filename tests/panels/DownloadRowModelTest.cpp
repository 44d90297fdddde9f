// What a downloads row shows and offers for each state of its record: the
// state text, the buttons (resume or retry, never both) and the context
// menu (which may offer both), in both languages.

#include "foundation/Language.hpp"
#include "foundation/Messages.hpp"
#include "panels/downloads/DownloadRowModel.hpp"

#include <gtest/gtest.h>

namespace norvale {
namespace {

using A = DownloadAction;
using State = DownloadRecord::State;

// One entry of the table below: a record's facts and the exact results expected for them. Entries
// are filled by position, so a field added in the middle shifts the values after it.
struct Case {
    const char* what;
    DownloadRowFacts facts;
    std::string text;
    std::string symbol;
    // Compared as a whole vector, as the menu is, so a wrong order fails just as a missing action
    // does.
    std::vector<A> buttons;
    std::vector<A> menu;
};

// The file name is fixed because no expected text contains it. The two flags at the end share a
// type: swapped by mistake, they still compile.
DownloadRowFacts facts(State state, std::optional<std::string> source, std::optional<std::string> destination,
                       bool canResume, bool canRetry) {
    return {std::move(state), "report.pdf", std::move(source), std::move(destination), canResume, canRetry};
}

TEST(DownloadRowModelTest, EachStateGivesItsTextButtonsAndMenu) {
    const std::string source = "https://example.com/report.pdf";
    // The destination decides the finished text: /home/a/Downloads/report.pdf gives its parent
    // folder, Downloads, while /report.pdf has no named folder above it and reads "Completed", as
    // a missing destination does. Copying the path needs only a destination, so the root case
    // still offers it; copying the source needs a source. When both flags are true the button is
    // resume, and retry takes that place only when resuming is not possible.
    const std::vector<Case> cases{
        {"running with a source", facts(State::running(), source, "/home/a/Downloads/report.pdf", false, false),
         "Downloading", "arrow.down.circle", {A::cancel}, {A::copySource, A::cancel, A::divider, A::remove}},
        {"running without a source", facts(State::running(), std::nullopt, std::nullopt, false, false),
         "Downloading", "arrow.down.circle", {A::cancel}, {A::cancel, A::divider, A::remove}},
        {"finished in a folder", facts(State::finished(), source, "/home/a/Downloads/report.pdf", false, false),
         "Saved to the Downloads folder", "checkmark.circle", {A::open, A::show, A::remove},
         {A::open, A::show, A::copySource, A::copyPath, A::divider, A::remove}},
        {"finished without destination", facts(State::finished(), source, std::nullopt, false, false), "Completed",
         "checkmark.circle", {A::open, A::show, A::remove}, {A::open, A::show, A::copySource, A::divider, A::remove}},
        {"finished at the root", facts(State::finished(), source, "/report.pdf", false, false), "Completed",
         "checkmark.circle", {A::open, A::show, A::remove},
         {A::open, A::show, A::copySource, A::copyPath, A::divider, A::remove}},
        {"failed, resumable and retryable", facts(State::failed("Connection lost"), source, "/d/report.pdf", true, true),
         "Connection lost", "exclamationmark.circle", {A::resume, A::remove},
         {A::copySource, A::resume, A::retry, A::divider, A::remove}},
        {"failed, retryable only", facts(State::failed("Not found"), source, std::nullopt, false, true), "Not found",
         "exclamationmark.circle", {A::retry, A::remove}, {A::copySource, A::retry, A::divider, A::remove}},
        {"cancelled, neither", facts(State::cancelled(), std::nullopt, std::nullopt, false, false), "Cancelled",
         "slash.circle", {A::remove}, {A::divider, A::remove}},
        {"cancelled, resumable", facts(State::cancelled(), source, "/d/report.pdf", true, true), "Cancelled",
         "slash.circle", {A::resume, A::remove}, {A::copySource, A::resume, A::retry, A::divider, A::remove}},
    };
    // EXPECT lets the loop go on after a mismatch, so one run reports all failing cases, each
    // named by its what.
    for (const Case& c : cases) {
        EXPECT_EQ(downloadStateText(c.facts), c.text) << c.what;
        // Only the kind goes in, so both failed cases share a symbol although their messages
        // differ.
        EXPECT_EQ(downloadStateSymbol(c.facts.state.kind()), c.symbol) << c.what;
        EXPECT_EQ(downloadRowButtons(c.facts), c.buttons) << c.what;
        EXPECT_EQ(downloadMenuEntries(c.facts), c.menu) << c.what;
    }
}

TEST(DownloadRowModelTest, AFailureMessageIsShownAsItIsAndLabelsAreInTurkish) {
    // Nothing is added to the failure's text, even an empty one.
    EXPECT_EQ(downloadStateText(facts(State::failed(""), std::nullopt, std::nullopt, false, false)), "");
    // The language is shared by the whole process. The checks up to the switch back are EXPECT,
    // which does not leave the test on failure, so later tests do not inherit Turkish.
    LanguageCenter::shared().setLanguage(AppLanguage::tr);
    // The folder name comes from the path with its non-ASCII letter intact, and the expected
    // sentence is built after the switch, so both sides are Turkish.
    EXPECT_EQ(downloadStateText(facts(State::finished(), std::nullopt, "/ev/İndirilenler/a.pdf", false, false)),
              savedToFolderMessage("İndirilenler"));
    EXPECT_EQ(downloadStateText(facts(State::running(), std::nullopt, std::nullopt, false, false)), "İndiriliyor");
    // The flag picks between two wordings of one action: for retry, false gives "Yeniden Dene" and
    // true "Yeniden İndir".
    EXPECT_EQ(downloadActionLabel(A::retry, false), "Yeniden Dene");
    EXPECT_EQ(downloadActionLabel(A::retry, true), "Yeniden İndir");
    EXPECT_EQ(downloadActionLabel(A::show, true), "Klasörde Göster");
    LanguageCenter::shared().setLanguage(AppLanguage::en);
    // The same call gave Turkish above, so a label must follow the current language and not be
    // kept from its first use.
    EXPECT_EQ(downloadActionLabel(A::show, true), "Show in Folder");
    EXPECT_EQ(downloadActionLabel(A::cancel, true), "Cancel Download");
}

}  // namespace
}  // namespace norvale
