/*
 * Runs page dialogs against a fake window that records sheets instead of drawing them. A test
 * passes dialogs to showPageDialog, reads the sheet that is up, and ends it with a response code;
 * that runs the dialog's callback, which appends to a local vector, and brings up the next dialog
 * of the same window. Closing or losing the window has to give the dialogs still pending a neutral
 * answer. The remaining tests look at the texts, fields and check boxes of single dialogs and at
 * the count of sign-in attempts.
 */
#include "page/dialogs/PageDialogs.hpp"

#include "foundation/Json.hpp"
#include "foundation/Language.hpp"

#include <gtest/gtest.h>

using namespace norvale;

namespace {

// A window that keeps its sheets up until the test answers them, with fields
// and a check box the test can fill in.
class FakeWindow : public SheetHost {
public:
    // The callback in `ended` doubles as the state: while it is set the sheet is up, and once
    // end() has taken it out the sheet counts as answered.
    struct Shown : Sheet {
        SheetAlert alert;
        std::function<void(int)> ended;
        std::unique_ptr<Attachment> attachment;
        std::vector<std::string> texts;
        bool checked = false;
        void end(int response) override {
            if (!ended) return;
            // The attachment goes and the callback is moved out before the call, because the call
            // can bring up the window's next dialog. By then this sheet must no longer be listed
            // by up(), or current() would find two.
            attachment.reset();
            auto done = std::move(ended);
            done(response);
        }
        std::vector<std::string> fieldTexts() const override { return texts; }
        bool checkBoxOn() const override { return checked; }
    };

    // On a closed window the sheet is ended with abort before this returns, so the callback runs
    // inside the call and the sheet never enters `shown`.
    std::shared_ptr<Sheet> beginAlert(const SheetAlert& alert, std::function<void(int)> ended) override {
        auto sheet = std::make_shared<Shown>();
        sheet->alert = alert;
        for (const auto& field : alert.fields) sheet->texts.push_back(field.text);
        sheet->ended = std::move(ended);
        sheet->attachment = attachSheet();
        if (isClosed()) {
            sheet->end(sheetresponse::abort);
            return sheet;
        }
        shown.push_back(sheet);
        return sheet;
    }

    // The sheets still up.
    std::vector<std::shared_ptr<Shown>> up() const {
        // Holds shared pointers of its own, so a caller can end the sheets while walking the list
        // even if that adds new ones to `shown`.
        std::vector<std::shared_ptr<Shown>> out;
        for (const auto& s : shown)
            if (s->ended) out.push_back(s);
        return out;
    }

    // The reference outlives the local list because `shown` also holds the sheet, answered or not.
    // With no sheet up, at() throws, since the EXPECT alone does not stop the test.
    Shown& current() {
        auto sheets = up();
        EXPECT_EQ(sheets.size(), 1u);
        return *sheets.at(0);
    }

    void answer(int response) { current().end(response); }

    // Marked closed first: a dialog that comes up from inside one of these ends then meets the
    // isClosed() branch of beginAlert and is aborted too, instead of staying up unanswered.
    void close() {
        markClosed();
        for (const auto& s : up()) s->end(sheetresponse::abort);
    }

    std::vector<std::shared_ptr<Shown>> shown;
};

class PageDialogQueueTest : public ::testing::Test {
protected:
    // The expected titles and texts are English literals, and the language center is shared by the
    // whole process.
    void SetUp() override { LanguageCenter::shared().setLanguage(AppLanguage::en); }
};

TEST_F(PageDialogQueueTest, OneDialogAtATimeInOrderEachAnsweredOnce) {
    auto window = std::make_shared<FakeWindow>();
    std::vector<std::string> answers;
    showPageDialog(window, scriptAlertDialog("a.test", "first", [&] { answers.push_back("alert"); }));
    showPageDialog(window, scriptConfirmDialog("b.test", "second",
                                               [&](bool yes) { answers.push_back(yes ? "yes" : "no"); }));
    showPageDialog(window, scriptPromptDialog("c.test", "third", std::nullopt, [&](std::optional<std::string> t) {
                       answers.push_back(t ? "text:" + *t : "none");
                   }));
    ASSERT_EQ(window->up().size(), 1u);
    EXPECT_EQ(window->current().alert.message, "a.test");
    EXPECT_EQ(window->current().alert.buttons, std::vector<std::string>{"Done"});
    // The sheet that is up is not counted: three dialogs were passed, one is shown, two wait.
    EXPECT_EQ(waitingPageDialogs(*window), 2u);
    EXPECT_TRUE(answers.empty());

    // Answers are synchronous: when this returns, the callback has run and the next sheet is
    // already up, with no main loop in between.
    window->answer(sheetresponse::firstButton);
    EXPECT_EQ(answers, std::vector<std::string>{"alert"});
    EXPECT_EQ(window->current().alert.message, "b.test");
    EXPECT_EQ(window->current().alert.buttons, (std::vector<std::string>{"Done", "Cancel"}));
    window->answer(sheetresponse::firstButton);

    // A prompt without default text shows an empty field; Cancel answers
    // none even when the field holds text.
    auto& prompt = window->current();
    ASSERT_EQ(prompt.alert.fields.size(), 1u);
    EXPECT_EQ(prompt.alert.fields[0].text, "");
    prompt.texts = {"typed"};
    window->answer(sheetresponse::secondButton);
    EXPECT_EQ(answers, (std::vector<std::string>{"alert", "yes", "none"}));
    EXPECT_TRUE(window->up().empty());
    EXPECT_EQ(waitingPageDialogs(*window), 0u);

    // A later dialog shows at once; a second end of an answered sheet does
    // nothing.
    showPageDialog(window, scriptPromptDialog("", "again", std::string("preset"), [&](std::optional<std::string> t) {
                       answers.push_back(t ? "text:" + *t : "none");
                   }));
    auto sheet = window->up().at(0);
    EXPECT_EQ(sheet->alert.fields.at(0).text, "preset");
    sheet->end(sheetresponse::firstButton);
    sheet->end(sheetresponse::firstButton);
    EXPECT_EQ(answers.back(), "text:preset");
    EXPECT_EQ(answers.size(), 4u);
}

TEST_F(PageDialogQueueTest, ClosingTheWindowAnswersTheShownAndTheWaitingNeutrally) {
    auto window = std::make_shared<FakeWindow>();
    auto other = std::make_shared<FakeWindow>();
    std::vector<std::string> answers;
    showPageDialog(window, scriptConfirmDialog("a.test", "m", [&](bool yes) { answers.push_back(yes ? "yes" : "no"); }));
    showPageDialog(window, scriptPromptDialog("a.test", "m", std::string("x"), [&](std::optional<std::string> t) {
                       answers.push_back(t ? *t : "none");
                   }));
    showPageDialog(window, capturePermissionDialog("a.test", CaptureType::camera, RememberOffer::offered,
                                                   [&](MediaDecision d, RememberChoice r) {
                                                       // Writes the decision and a "+" if it is to be
                                                       // remembered, so the plain "deny" expected below
                                                       // also shows that closing remembers nothing.
                                                       answers.push_back(std::string(rawValue(d)) +
                                                                         (r == RememberChoice::remember ? "+" : ""));
                                                   }));
    showPageDialog(window, signInDialog("a.test", std::nullopt, [&](std::optional<SignInCredential> c) {
                       answers.push_back(c ? "credential" : "default");
                   }));
    // Another window's dialog does not wait for this one's.
    showPageDialog(other, scriptAlertDialog("b.test", "m", [&] { answers.push_back("other"); }));
    EXPECT_EQ(other->up().size(), 1u);

    window->close();
    // The shown confirm is answered first, then the waiting three in the order they were passed.
    // The preset "x" of the prompt is not taken as an answer.
    EXPECT_EQ(answers, (std::vector<std::string>{"no", "none", "deny", "default"}));
    EXPECT_EQ(other->up().size(), 1u);

    // A closed window, or none, answers at once.
    showPageDialog(window, scriptConfirmDialog("a.test", "m", [&](bool yes) { answers.push_back(yes ? "yes" : "no"); }));
    showPageDialog(nullptr, scriptAlertDialog("a.test", "m", [&] { answers.push_back("alert"); }));
    EXPECT_EQ(answers, (std::vector<std::string>{"no", "none", "deny", "default", "no", "alert"}));
    EXPECT_TRUE(window->up().empty());

    other->answer(sheetresponse::firstButton);
    EXPECT_EQ(answers.back(), "other");
}

TEST_F(PageDialogQueueTest, AWindowGoneWhileDialogsWaitAnswersThemNeutrally) {
    auto window = std::make_shared<FakeWindow>();
    std::vector<std::string> answers;
    showPageDialog(window, scriptAlertDialog("a.test", "m", [&] { answers.push_back("first"); }));
    showPageDialog(window, scriptConfirmDialog("a.test", "m", [&](bool yes) { answers.push_back(yes ? "yes" : "no"); }));
    // Keeps the sheet alive past the window, so it can still be answered after the test's only
    // reference to the window is dropped. The alert then gets its real answer, and the confirm,
    // which has no window to show on, gets no.
    auto shown = window->up().at(0);
    window.reset();
    shown->end(sheetresponse::firstButton);
    EXPECT_EQ(answers, (std::vector<std::string>{"first", "no"}));
}

TEST_F(PageDialogQueueTest, ScriptMessagesAreCutAndTheHostIsTheTitle) {
    // 4095 letters and the "ç" make 4096 characters but 4097 bytes in UTF-8. The "ç" is kept whole
    // and "de" is dropped, so the limit counts characters; a cut at 4096 bytes would split it.
    const std::string message = std::string(4095, 'a') + "çde";
    const PageDialog dialog = scriptAlertDialog("page.test", message, [] {});
    EXPECT_EQ(dialog.alert.message, "page.test");
    EXPECT_EQ(dialog.alert.informativeText, std::string(4095, 'a') + "ç");
    EXPECT_EQ(scriptConfirmDialog("", "short", [](bool) {}).alert.informativeText, "short");
}

TEST_F(PageDialogQueueTest, SignInSheetAndItsAnswers) {
    EXPECT_EQ(signInInformativeText(std::nullopt), "Enter your user name and password.");
    EXPECT_EQ(signInInformativeText(std::string()), "Enter your user name and password.");
    EXPECT_EQ(signInInformativeText(std::string(300, 'r')), "Alan: " + std::string(200, 'r'));

    auto window = std::make_shared<FakeWindow>();
    std::vector<std::optional<SignInCredential>> answers;
    // Both passes type the same texts, so the missing credential of the second pass can come only
    // from the Cancel button.
    for (int response : {sheetresponse::firstButton, sheetresponse::secondButton}) {
        showPageDialog(window, signInDialog("auth.test", std::string("Staff"),
                                            [&](std::optional<SignInCredential> c) { answers.push_back(c); }));
        auto& sheet = window->current();
        EXPECT_EQ(sheet.alert.message, "auth.test requires authentication");
        EXPECT_EQ(sheet.alert.informativeText, "Alan: Staff");
        ASSERT_EQ(sheet.alert.fields.size(), 2u);
        EXPECT_EQ(sheet.alert.fields[0].placeholder, "User name");
        EXPECT_EQ(sheet.alert.fields[1].kind, SheetTextField::Kind::secret);
        EXPECT_EQ(sheet.alert.buttons, (std::vector<std::string>{"Sign In", "Cancel"}));
        sheet.texts = {"ada", "secret"};
        window->answer(response);
    }
    EXPECT_EQ(answers, (std::vector<std::optional<SignInCredential>>{SignInCredential{"ada", "secret"}, std::nullopt}));
}

TEST_F(PageDialogQueueTest, SignInIsOfferedForThreeAttemptsOfARequest) {
    using Attempt = SignInAttempts::Attempt;
    SignInAttempts attempts;
    const std::string space = "auth.test:80 Staff";
    // Trace with `space`: first is 1, the two retries are 2 and 3, and the retry after them would
    // be 4 and is refused. The call for the other space in between neither adds to this count nor
    // resets it.
    EXPECT_TRUE(attempts.mayAsk(space, Attempt::first));
    EXPECT_TRUE(attempts.mayAsk(space, Attempt::retry));
    EXPECT_TRUE(attempts.mayAsk("other.test:80 Staff", Attempt::first));
    EXPECT_TRUE(attempts.mayAsk(space, Attempt::retry));
    EXPECT_FALSE(attempts.mayAsk(space, Attempt::retry));
    EXPECT_FALSE(attempts.mayAsk(space, Attempt::retry));
    // A new request starts counting again.
    EXPECT_TRUE(attempts.mayAsk(space, Attempt::first));
    // A retry without an earlier attempt still counts as one.
    EXPECT_TRUE(attempts.mayAsk("late.test:80", Attempt::retry));
}

TEST_F(PageDialogQueueTest, PermissionSheetsOfferToRememberOnlyWhereAsked) {
    auto window = std::make_shared<FakeWindow>();
    std::vector<std::pair<MediaDecision, RememberChoice>> answers;
    auto record = [&](MediaDecision d, RememberChoice r) { answers.emplace_back(d, r); };

    showPageDialog(window, capturePermissionDialog("cam.test", CaptureType::cameraAndMicrophone,
                                                   RememberOffer::offered, record));
    auto& camera = window->current();
    EXPECT_EQ(camera.alert.message, "cam.test wants to use your camera and microphone");
    EXPECT_EQ(camera.alert.checkBox, std::optional<std::string>("Remember on this site"));
    EXPECT_EQ(camera.alert.buttons, (std::vector<std::string>{"Allow", "Deny"}));
    // The box is ticked and the second button denies: a refusal can be remembered as well as a
    // grant.
    camera.checked = true;
    window->answer(sheetresponse::secondButton);

    showPageDialog(window, locationPermissionDialog("https://map.test:8443", RememberOffer::notOffered, record));
    auto& location = window->current();
    EXPECT_EQ(location.alert.message, "https://map.test:8443 wants to use your location");
    EXPECT_FALSE(location.alert.checkBox);
    location.checked = true;  // no box: nothing to remember
    window->answer(sheetresponse::firstButton);

    // The box is offered here but left alone, so this grant is not remembered either.
    showPageDialog(window, locationPermissionDialog("https://map.test", RememberOffer::offered, record));
    window->answer(sheetresponse::firstButton);

    EXPECT_EQ(answers, (std::vector<std::pair<MediaDecision, RememberChoice>>{
                           {MediaDecision::deny, RememberChoice::remember},
                           {MediaDecision::grant, RememberChoice::askAgain},
                           {MediaDecision::grant, RememberChoice::askAgain},
                       }));
}

}  // namespace
