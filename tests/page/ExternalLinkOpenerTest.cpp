/*
 * Follows a link meant for another application from the offer to the launch: a handler is looked
 * up, the window asks, and an agreed link is opened or its failure reported. The opener receives
 * its lookup and its launch as two lambdas that write to the fixture, while a recording host takes
 * the place of a window. A test offers an address, answers the sheet by a response code and then
 * calls the stored completion itself, so the asynchronous result arrives exactly when the test
 * wants it. The last test uses the real GIO defaults instead, with a desktop file in a temporary
 * home.
 */
#include "page/links/ExternalLinkOpener.hpp"

#include "foundation/Language.hpp"
#include "support/Display.hpp"
#include "support/TempFolder.hpp"

#include <gtest/gtest.h>

#include <gio/gio.h>

#include <cstdlib>

using namespace norvale;

namespace {

// A window that records its alerts and lets the test answer them.
class RecordingHost : public SheetHost {
public:
    // One alert that is up. Its attachment marks the host as occupied, and letting go of it is
    // what frees the host for another sheet.
    struct Shown : Sheet {
        SheetAlert alert;
        std::function<void(int)> ended;
        std::unique_ptr<Attachment> attachment;
        RecordingHost* host = nullptr;
        void end(int response) override {
            if (!ended) return;
            // The attachment goes before the callback runs, so a callback that begins another
            // alert finds the host free.
            attachment.reset();
            auto done = std::move(ended);
            // The list may hold the last reference to this sheet. Keeping the returned pointer
            // until the end of the function stops the object from being destroyed while its own
            // method still runs.
            auto self = host->removeShown(this);
            done(response);
        }
    };

    // Each alert is recorded twice: shown holds it while it is up, alerts keeps its text for good.
    // A test therefore reads shown.size() for what is open now and alerts.size() for what was ever
    // asked.
    std::shared_ptr<Sheet> beginAlert(const SheetAlert& alert, std::function<void(int)> ended) override {
        auto sheet = std::make_shared<Shown>();
        sheet->alert = alert;
        sheet->ended = std::move(ended);
        sheet->attachment = attachSheet();
        // A plain pointer back, because the host already owns the sheet through shown and shared
        // pointers both ways would keep the two alive forever.
        sheet->host = this;
        shown.push_back(sheet);
        alerts.push_back(alert);
        return sheet;
    }

    std::shared_ptr<Shown> removeShown(Shown* sheet) {
        for (auto it = shown.begin(); it != shown.end(); ++it) {
            if (it->get() == sheet) {
                // Copied before the erase, which drops the list's reference and invalidates the
                // iterator. A sheet that is not in the list gives null.
                auto kept = *it;
                shown.erase(it);
                return kept;
            }
        }
        return nullptr;
    }

    // Answers the sheet that is up.
    void answer(int response) {
        // Exactly one sheet must be up, or front() would not be the one meant. A failed assertion
        // leaves this helper, not the test that called it.
        ASSERT_EQ(shown.size(), 1u);
        shown.front()->end(response);
    }

    std::vector<std::shared_ptr<Shown>> shown;
    std::vector<SheetAlert> alerts;
};

// A launch that was asked for and is still unanswered. The recorder does not call completion, so
// the test decides when it is answered, with what result, or whether it is answered at all.
struct OpenCall {
    std::string address;
    std::string application;
    std::function<void(bool)> completion;
};

InstalledApplication mailApplication() {
    InstalledApplication app;
    app.id = "org.example.Mail.desktop";
    app.displayName = "Mail";
    return app;
}

class ExternalLinkOpenerTest : public ::testing::Test {
protected:
    // The language belongs to a shared object that outlives the fixture, so a test that switches
    // to Turkish would otherwise change the texts in the tests after it.
    void TearDown() override { LanguageCenter::shared().setLanguage(AppLanguage::en); }

    // Every lookup of the opener gives the application passed here, whatever the address; an empty
    // optional means that nothing handles the link. The lambdas hold a pointer to the fixture,
    // which outlives the openers because those are locals of the test bodies.
    std::unique_ptr<ExternalLinkOpener> makeOpener(std::optional<InstalledApplication> application) {
        return std::make_unique<ExternalLinkOpener>(
            [this, application](const std::string& address) {
                lookups.push_back(address);
                return application;
            },
            [this](const std::string& address, const InstalledApplication& app, std::function<void(bool)> done) {
                opens.push_back(OpenCall{address, app.displayName, std::move(done)});
            });
    }

    // Shared so that a test can drop it: the failure test resets this pointer and expects the
    // window to be gone at once.
    std::shared_ptr<RecordingHost> window = std::make_shared<RecordingHost>();
    // Addresses in the order they were looked up, which shows whether a link was turned away
    // before or after the search for a handler.
    std::vector<std::string> lookups;
    std::vector<OpenCall> opens;
};

TEST_F(ExternalLinkOpenerTest, AsksBeforeOpeningAndOpensOnceOnOpen) {
    auto opener = makeOpener(mailApplication());
    opener->offerToOpen("mailto:someone@example.com", window, std::string("example.com"));
    ASSERT_EQ(window->alerts.size(), 1u);
    EXPECT_EQ(window->alerts[0], (SheetAlert{"This link will open in another application",
                                             "Allow example.com to open this link in Mail?",
                                             {"Open", "Cancel"}}));
    EXPECT_TRUE(window->hasAttachedSheet());
    EXPECT_TRUE(opener->isShowingSheet());

    // Response codes follow the order of the button titles: the first is Open, the second Cancel.
    window->answer(sheetresponse::firstButton);
    ASSERT_EQ(opens.size(), 1u);
    EXPECT_EQ(opens[0].address, "mailto:someone@example.com");
    EXPECT_EQ(opens[0].application, "Mail");
    EXPECT_FALSE(opener->isShowingSheet());
    EXPECT_FALSE(window->hasAttachedSheet());

    // Success shows nothing more.
    opens[0].completion(true);
    EXPECT_EQ(window->alerts.size(), 1u);
}

TEST_F(ExternalLinkOpenerTest, SiteTextAndLanguageChooseThePrompt) {
    auto opener = makeOpener(mailApplication());
    // An empty site name must read like a missing one, or the prompt would have a gap where the
    // name belongs.
    const std::pair<std::optional<std::string>, std::string> sites[] = {
        {std::nullopt, "Open this link in Mail?"},
        {std::string(""), "Open this link in Mail?"},
        {std::string("chat.example.com"), "Allow chat.example.com to open this link in Mail?"},
    };
    for (const auto& [site, prompt] : sites) {
        opener->offerToOpen("zoommtg://join?x=1", window, site);
        EXPECT_EQ(window->alerts.back().informativeText, prompt);
        // Cancel clears the sheet, since the next offer in the loop would be dropped while it is
        // up. It also leaves opens empty, so the single launch counted at the end comes from the
        // Turkish prompt.
        window->answer(sheetresponse::secondButton);
    }
    // The opener already exists at this point, so the texts have to be chosen when a link is
    // offered and not when the opener is made.
    LanguageCenter::shared().setLanguage(AppLanguage::tr);
    opener->offerToOpen("zoommtg://join?x=1", window, std::string("site.example"));
    EXPECT_EQ(window->alerts.back(), (SheetAlert{"Bu bağlantı başka bir uygulamada açılacak",
                                                 "site.example bu bağlantıyı Mail uygulamasında açsın mı?",
                                                 {"Aç", "İptal"}}));
    window->answer(sheetresponse::firstButton);
    EXPECT_EQ(opens.size(), 1u);
}

TEST_F(ExternalLinkOpenerTest, WithoutAnotherApplicationTellsWhatToInstallAndOpensNothing) {
    InstalledApplication self;
    self.id = thisApplicationID();
    self.displayName = "Norvale";
    // No handler at all and this application as its own handler must end alike, since handing the
    // link to ourselves would lead nowhere.
    for (const auto& application : {std::optional<InstalledApplication>(), std::optional(self)}) {
        auto opener = makeOpener(application);
        opener->offerToOpen("mailto:someone@example.com", window, std::nullopt);
        ASSERT_FALSE(window->alerts.empty());
        EXPECT_EQ(window->alerts.back(),
                  (SheetAlert{"No application can open this link",
                              "Install an application that supports mailto: links, then try again.",
                              {"Done"}}));
        window->answer(sheetresponse::firstButton);
        EXPECT_TRUE(opens.empty());
    }
}

TEST_F(ExternalLinkOpenerTest, DropsLinksWhileASheetIsUpAndAsksAgainAfterwards) {
    auto opener = makeOpener(mailApplication());
    opener->offerToOpen("mailto:a@example.com", window, std::nullopt);
    opener->offerToOpen("mailto:b@example.com", window, std::nullopt);
    // Another sheet on the same window also drops the link.
    auto other = std::make_shared<RecordingHost>();
    // Has to stay in scope until the offer below, because the host counts as occupied only while
    // the attachment exists.
    auto elsewhere = other->attachSheet();
    opener->offerToOpen("mailto:c@example.com", other, std::nullopt);
    EXPECT_EQ(window->alerts.size(), 1u);
    EXPECT_TRUE(other->alerts.empty());

    window->answer(sheetresponse::secondButton);
    EXPECT_TRUE(opens.empty());
    opener->offerToOpen("mailto:b@example.com", window, std::nullopt);
    EXPECT_EQ(window->alerts.size(), 2u);
    // A dropped link does not reach the lookup. The second address was offered twice but appears
    // once, for the offer made after the sheet closed, and the third does not appear.
    EXPECT_EQ(lookups, (std::vector<std::string>{"mailto:a@example.com", "mailto:b@example.com"}));
}

TEST_F(ExternalLinkOpenerTest, IgnoresAddressesThatAreNotForAnotherApplicationAndMissingWindows) {
    auto opener = makeOpener(mailApplication());
    for (const char* address : {"https://example.com/", "file:///tmp/a.txt", "javascript:alert(1)", "about:blank",
                                "data:text/plain,x", "not an address"})
        opener->offerToOpen(address, window, std::nullopt);
    // The address is a good one here, so the empty lookups below also show that a missing window
    // stops the offer before any search.
    opener->offerToOpen("mailto:a@example.com", nullptr, std::nullopt);
    EXPECT_TRUE(window->alerts.empty());
    EXPECT_TRUE(lookups.empty());
}

TEST_F(ExternalLinkOpenerTest, ReportsAFailedOpenWhileTheWindowExists) {
    auto opener = makeOpener(mailApplication());
    opener->offerToOpen("mailto:a@example.com", window, std::nullopt);
    window->answer(sheetresponse::firstButton);
    ASSERT_EQ(opens.size(), 1u);
    opens[0].completion(false);
    ASSERT_EQ(window->alerts.size(), 2u);
    EXPECT_EQ(window->alerts[1],
              (SheetAlert{"The application could not open the link",
                          "Check that the application is installed and available, then try the link again.",
                          {"Done"}}));
    // The failure notice is a sheet of the opener like the question was, so it has to be answered
    // before the next link can be offered.
    EXPECT_TRUE(opener->isShowingSheet());
    window->answer(sheetresponse::firstButton);
    EXPECT_FALSE(opener->isShowingSheet());

    // The window gone by the time the system answers: nothing is shown.
    opener->offerToOpen("mailto:b@example.com", window, std::nullopt);
    window->answer(sheetresponse::firstButton);
    ASSERT_EQ(opens.size(), 2u);
    std::weak_ptr<RecordingHost> weakWindow = window;
    window.reset();
    // Proves that neither the opener nor the stored completion keeps the window alive while the
    // launch is pending.
    EXPECT_TRUE(weakWindow.expired());
    opens[1].completion(false);
}

TEST_F(ExternalLinkOpenerTest, CancelEndsTheSheetAndIsFinal) {
    auto opener = makeOpener(mailApplication());
    opener->offerToOpen("mailto:a@example.com", window, std::nullopt);
    opener->cancel();
    // Cancelling takes the sheet down without counting as an answer: no launch follows, and the
    // later offer raises no second alert.
    EXPECT_TRUE(window->shown.empty());
    EXPECT_FALSE(window->hasAttachedSheet());
    EXPECT_TRUE(opens.empty());
    opener->offerToOpen("mailto:a@example.com", window, std::nullopt);
    EXPECT_EQ(window->alerts.size(), 1u);

    // Cancelled while the system is opening: a late failure reports nothing.
    auto second = makeOpener(mailApplication());
    second->offerToOpen("mailto:a@example.com", window, std::nullopt);
    window->answer(sheetresponse::firstButton);
    second->cancel();
    opens.back().completion(false);
    // Two alerts are the two questions, one from each opener so far; a reported failure would make
    // it three.
    EXPECT_EQ(window->alerts.size(), 2u);

    // An opener that goes takes its sheet with it, and its late answers are dropped.
    auto third = makeOpener(mailApplication());
    third->offerToOpen("mailto:a@example.com", window, std::nullopt);
    EXPECT_EQ(window->shown.size(), 1u);
    third.reset();
    EXPECT_TRUE(window->shown.empty());
    // The one launch is the second opener's. Destroying the third ended its sheet without opening
    // anything.
    EXPECT_EQ(opens.size(), 1u);
}

// The GIO defaults against a desktop file of our own in a fresh data folder.
TEST(ExternalLinkOpenerDefaultsTest, FindsAndLaunchesTheSchemeHandler) {
    test::TempStateHome home;
    const std::string marker = home.dataHome() + "/opened.txt";
    const std::string script = home.dataHome() + "/handler.sh";
    // Written aside and renamed, so the marker never exists half-written.
    test::writeFile(script, "#!/bin/sh\nprintf '%s' \"$1\" > '" + marker + ".part' && mv '" + marker + ".part' '" +
                                marker + "'\n");
    ASSERT_EQ(chmod(script.c_str(), 0755), 0);
    ASSERT_EQ(g_mkdir_with_parents((home.dataHome() + "/applications").c_str(), 0700), 0);
    // On launch, %u in the Exec line is replaced by the address, which reaches the script as $1.
    // The MimeType entry is what ties the scheme to this application.
    test::writeFile(home.dataHome() + "/applications/norvale-test-handler.desktop",
                    "[Desktop Entry]\nType=Application\nName=Test Handler\nExec=" + script +
                        " %u\nMimeType=x-scheme-handler/norvale-test;\n");
    // The person's choice of default handler, as the desktop's settings write it.
    const std::string config = std::string(g_getenv("XDG_CONFIG_HOME"));
    ASSERT_EQ(g_mkdir_with_parents(config.c_str(), 0700), 0);
    test::writeFile(config + "/mimeapps.list",
                    "[Default Applications]\nx-scheme-handler/norvale-test=norvale-test-handler.desktop\n");

    EXPECT_FALSE(ExternalLinkOpener::defaultApplicationForURL("norvale-nothing:x"));
    // Schemes are compared without case: this spelling must find the entry registered in lower
    // case.
    const auto handler = ExternalLinkOpener::defaultApplicationForURL("Norvale-Test:hello");
    ASSERT_TRUE(handler);
    EXPECT_EQ(handler->id, "norvale-test-handler.desktop");
    EXPECT_EQ(handler->displayName, "Test Handler");
    EXPECT_FALSE(isThisApplication(*handler));

    std::optional<bool> opened;
    ExternalLinkOpener::defaultOpen("norvale-test:hello", *handler, [&](bool ok) { opened = ok; });
    // The launch result and the marker come from different processes and may arrive in either
    // order, so both are awaited.
    ASSERT_TRUE(test::runMainLoopUntil([&] { return opened.has_value() && test::fileExists(marker); }));
    EXPECT_TRUE(*opened);
    EXPECT_EQ(test::readFile(marker), "norvale-test:hello");
}

}  // namespace
