// A page's script dialogs, sign-in and camera requests on the real engine,
// answered through the sheets on the window of the asking page.

#include "page/tab/BrowserTab.hpp"

#include "TabEngineFixtures.hpp"
#include "TabFixtures.hpp"
#include "foundation/Preferences.hpp"
#include "page/dialogs/PageDialogQueue.hpp"
#include "page/sheets/SheetHost.hpp"
#include "support/Display.hpp"
#include "support/FixtureServer.hpp"
#include "support/TempFolder.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace norvale;
using test::evaluate;

namespace {

// Loads small pages from a local server into a tab on a real window, makes the page ask for
// something, and answers the GTK dialog that appears. The page's script keeps what it got in a
// window variable, and the test reads it back with evaluate, so both ends of each exchange are
// checked. Engine and dialogs work asynchronously: a test waits for the page to settle before
// asking, for the dialog before answering, and for the page's record before comparing. The tab has
// to be on a window before it asks, because a page on no screen gets its answer without a dialog.
// This constant limits each of those waits.
const double kWait = 60;  // an upper bound only

// In the dialogs here the first button accepts and the second one declines.
void answer(GtkWidget* dialog, int response) { gtk_dialog_response(GTK_DIALOG(dialog), response); }

// The page's answers so far, as a JSON list.
json::Json answers(BrowserTab& tab) { return evaluate(tab.webView(), "window.answers"); }

// The timer lets the evaluated script return before the dialog blocks the page; asked directly,
// evaluate would wait for an answer that the test gives only afterwards. An alert returns
// undefined, which JSON would turn into null inside a list, the same as a cancelled prompt, so it
// is recorded as 'done'.
const char* const kDialogPage = R"(<title>Dialogs</title><script>
  window.answers = [];
  window.ask = (kind, text, given) => setTimeout(() => {
    const value = kind === 'alert' ? alert(text) : kind === 'confirm' ? confirm(text) : prompt(text, given);
    window.answers.push([kind, value === undefined ? 'done' : value]);
  }, 0);
</script>)";

TEST(BrowserTabDialogsEngineTest, ScriptDialogsAreAnsweredOnceEvenWhenTheWindowCloses) {
    test::ensureDisplay();
    test::FixtureServer server;
    server.serve("/dialogs", kDialogPage);
    auto tab = test::makeEngineTab(server.url("/dialogs"));
    tab->ensureWebView();
    auto shown = std::make_unique<test::ShownWindow>(*tab);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return test::pageSettled(*tab, "Dialogs"); }, kWait));

    struct Case {
        const char* ask;
        int response;
        const char* typed;  // into the prompt's field, when given
        json::Json expected;
    };
    const std::string longText(5000, 'x');
    // The fourth row accepts the prompt untouched and gets the page's own default text back. The
    // last row types into the field and then declines: the page must get null, not what was typed.
    const Case cases[] = {
        {"ask('alert', 'Hello')", sheetresponse::firstButton, nullptr, json::Json::array({"alert", "done"})},
        {"ask('confirm', 'Sure?')", sheetresponse::firstButton, nullptr, json::Json::array({"confirm", true})},
        {"ask('confirm', 'Sure?')", sheetresponse::secondButton, nullptr, json::Json::array({"confirm", false})},
        {"ask('prompt', 'Name?', 'given')", sheetresponse::firstButton, nullptr,
         json::Json::array({"prompt", "given"})},
        {"ask('prompt', 'Name?')", sheetresponse::firstButton, "typed", json::Json::array({"prompt", "typed"})},
        {"ask('prompt', 'Name?')", sheetresponse::secondButton, "typed", json::Json::array({"prompt", nullptr})},
    };
    // The number of answers the page has recorded so far; each question must raise it by one.
    std::size_t count = 0;
    for (const auto& c : cases) {
        evaluate(tab->webView(), std::string(c.ask) + "; true");
        GtkWidget* dialog = test::waitForDialog(shown->window);
        ASSERT_TRUE(dialog) << c.ask;
        // The heading names the host of the asking page, without the server's port.
        EXPECT_EQ(test::dialogTexts(dialog).first, "127.0.0.1") << c.ask;
        if (c.typed) {
            auto fields = test::dialogWidgets(dialog, GTK_TYPE_ENTRY);
            ASSERT_EQ(fields.size(), 1u) << c.ask;
            // The rows that type pass no default text, so the field has to start out empty.
            EXPECT_EQ(std::string(gtk_editable_get_text(GTK_EDITABLE(fields[0]))), "") << c.ask;
            gtk_editable_set_text(GTK_EDITABLE(fields[0]), c.typed);
        }
        answer(dialog, c.response);
        // The page's script stands still while its dialog is up, so the new entry shows that the
        // response reached it.
        ASSERT_TRUE(test::runMainLoopUntil([&] { return answers(*tab).size() == count + 1; }, kWait)) << c.ask;
        EXPECT_EQ(answers(*tab).back(), c.expected) << c.ask;
        ++count;
    }

    // A long message shows its first 4096 characters.
    evaluate(tab->webView(), "ask('alert', '" + longText + "'); true");
    GtkWidget* dialog = test::waitForDialog(shown->window);
    ASSERT_TRUE(dialog);
    EXPECT_EQ(test::dialogTexts(dialog).second, std::string(4096, 'x'));
    answer(dialog, sheetresponse::firstButton);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return answers(*tab).size() == ++count; }, kWait));

    // The window goes with a dialog up and another waiting behind it (from a
    // second page on the same window): both pages go on, with the neutral
    // answers.
    test::FixtureServer other;
    // A second server has another port, so the two pages have different origins although both come
    // from 127.0.0.1.
    other.serve("/dialogs", kDialogPage);
    auto second = test::makeEngineTab(other.url("/dialogs"));
    second->ensureWebView();
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    // Taking the widget out of its window drops the parent's reference. This one keeps the widget
    // alive until the box has taken its own, and is given back right after that.
    g_object_ref(tab->browserWebView()->widget());
    tab->browserWebView()->detachFromParent();
    // Both views expand, so they share the height of the box and both are on screen when they ask.
    gtk_widget_set_vexpand(tab->browserWebView()->widget(), TRUE);
    gtk_widget_set_vexpand(second->browserWebView()->widget(), TRUE);
    gtk_box_append(GTK_BOX(box), tab->browserWebView()->widget());
    g_object_unref(tab->browserWebView()->widget());
    gtk_box_append(GTK_BOX(box), second->browserWebView()->widget());
    gtk_window_set_child(GTK_WINDOW(shown->window), box);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return test::pageSettled(*second, "Dialogs"); }, kWait));
    // The order decides who waits: the confirm has to be up before the other page asks, so that
    // the prompt is the one in the queue.
    evaluate(tab->webView(), "ask('confirm', 'Leave?'); true");
    ASSERT_TRUE(test::waitForDialog(shown->window));
    evaluate(second->webView(), "ask('prompt', 'Name?', 'given'); true");
    auto host = sheetHostFor(GTK_WINDOW(shown->window));
    // Only the dialogs behind the visible one are counted, so one shown and one queued give 1.
    ASSERT_TRUE(test::runMainLoopUntil([&] { return waitingPageDialogs(*host) == 1; }, kWait));
    // Let go before the window closes, so that the test's own reference does not keep the host
    // alive past it.
    host.reset();
    shown->close();
    ASSERT_TRUE(test::runMainLoopUntil([&] { return answers(*tab).size() == count + 1; }, kWait));
    EXPECT_EQ(answers(*tab).back(), json::Json::array({"confirm", false}));
    ASSERT_TRUE(test::runMainLoopUntil([&] { return answers(*second).size() == 1; }, kWait));
    // The prompt was never shown, yet it ends like a declined one: null, not its default text
    // 'given'.
    EXPECT_EQ(answers(*second).back(), json::Json::array({"prompt", nullptr}));

    // A page on no screen is answered at once.
    evaluate(tab->webView(), "ask('confirm', 'Alone?'); true");
    // The count was not raised for the answer to 'Leave?', so this answer is the second one past
    // it.
    ASSERT_TRUE(test::runMainLoopUntil([&] { return answers(*tab).size() == count + 2; }, kWait));
    EXPECT_EQ(answers(*tab).back(), json::Json::array({"confirm", false}));
}

TEST(BrowserTabDialogsEngineTest, BasicSignInAsksThreeTimesAndThenLetsTheServerRefuse) {
    test::ensureDisplay();
    test::FixtureServer server;
    int challenged = 0;
    server.route("/private", [&](const test::FixtureServer::Request& request) {
        test::FixtureServer::Response response;
        const auto given = request.headers.find("Authorization");
        // "Basic " + base64("reader:right")
        if (given != request.headers.end() && given->second == "Basic cmVhZGVyOnJpZ2h0") {
            response.body = "<title>Inside</title>";
            return response;
        }
        // Counts each refusal, also the one for the first request, which carries no credentials
        // yet.
        ++challenged;
        response.status = 401;
        response.headers["WWW-Authenticate"] = "Basic realm=\"Reading room\"";
        response.body = "<title>Refused</title>";
        return response;
    });
    server.serve("/start", "<title>Start</title>");
    auto tab = test::makeEngineTab(server.url("/start"));
    tab->ensureWebView();
    test::ShownWindow shown(*tab);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return test::pageSettled(*tab, "Start"); }, kWait));

    // Fills in and accepts one sign-in dialog. It reports failure by returning false, because the
    // ASSERT macros of GoogleTest work only in functions that return nothing; the caller asserts
    // on the result.
    auto signIn = [&](const char* user, const char* password) {
        GtkWidget* dialog = test::waitForDialog(shown.window);
        if (!dialog) return false;
        const auto texts = test::dialogTexts(dialog);
        EXPECT_NE(texts.first.find("127.0.0.1"), std::string::npos);
        // The realm named in the server's challenge is shown to the person.
        EXPECT_EQ(texts.second, "Alan: Reading room");
        auto plain = test::dialogWidgets(dialog, GTK_TYPE_ENTRY);
        auto secret = test::dialogWidgets(dialog, GTK_TYPE_PASSWORD_ENTRY);
        EXPECT_EQ(plain.size(), 1u);
        EXPECT_EQ(secret.size(), 1u);
        // The expectations above do not stop the function, so this check guards the indexing
        // below.
        if (plain.size() != 1 || secret.size() != 1) return false;
        gtk_editable_set_text(GTK_EDITABLE(plain[0]), user);
        gtk_editable_set_text(GTK_EDITABLE(secret[0]), password);
        answer(dialog, sheetresponse::firstButton);
        return true;
    };

    // Three wrong answers; the fourth attempt is the server's refusal.
    tab->navigate(*WebAddress::parse(server.url("/private")));
    // The request without credentials has already made the count 1, so wrong answer number 1
    // brings it to 2 and number 3 brings it to 4. Waiting for each refusal keeps the next round
    // from looking for a dialog before the server has answered.
    for (int attempt = 1; attempt <= 3; ++attempt) {
        ASSERT_TRUE(signIn("reader", "wrong")) << attempt;
        ASSERT_TRUE(test::runMainLoopUntil([&] { return challenged == attempt + 1; }, kWait)) << attempt;
    }
    // The fourth challenge raises no dialog: the body of the 401 answer is loaded as the page.
    ASSERT_TRUE(test::runMainLoopUntil([&] { return test::pageSettled(*tab, "Refused"); }, kWait));
    EXPECT_TRUE(test::dialogsOn(shown.window).empty());

    // A new request asks again, and the right password goes in.
    tab->navigate(*WebAddress::parse(server.url("/private")));
    // The three wrong answers do not count against this navigation, and none of them was kept: the
    // dialog comes up again.
    ASSERT_TRUE(signIn("reader", "right"));
    ASSERT_TRUE(test::runMainLoopUntil([&] { return test::pageSettled(*tab, "Inside"); }, kWait));
}

// A page that asks for the camera and reports what it got.
const char* const kCameraPage = R"(<title>Camera</title><script>
  window.ask = () => navigator.mediaDevices.getUserMedia({video: true})
    .then((stream) => { window.stream = stream; window.got = 'granted'; }, (e) => { window.got = e.name; });
</script>)";

// Mock devices stand in for a camera this machine does not have.
void askForCamera(BrowserTab& tab) {
    webkit_settings_set_enable_mock_capture_devices(webkit_web_view_get_settings(tab.webView()), TRUE);
    // The old answer is cleared first. The wait in cameraAnswer ends at the first string it finds,
    // so a second request on the same page would otherwise read the result of the first.
    evaluate(tab.webView(), "window.got = null; window.ask(); true");
}

// Waits until the page has recorded a string, either 'granted' or the name of the error. If none
// comes in time the result is empty, which matches none of the expected answers.
std::string cameraAnswer(BrowserTab& tab) {
    std::string got;
    test::runMainLoopUntil(
        [&] {
            const json::Json value = evaluate(tab.webView(), "window.got");
            if (value.is_string()) got = value.get<std::string>();
            return !got.empty();
        },
        kWait);
    return got;
}

TEST(BrowserTabDialogsEngineTest, CameraDecisionsAreRememberedOnlyWhereTheWindowKeepsData) {
    test::ensureDisplay();
    test::TempFolder data;
    test::FixtureServer server;
    server.serve("/camera", kCameraPage);
    // Decisions are kept under the origin, with scheme and port, in exactly this spelling.
    const std::string site = "http://127.0.0.1:" + std::to_string(server.port());
    Preferences preferences(std::nullopt);
    // A network session with data and cache folders is what makes a window one that keeps data.
    // The temporary folder is declared first and so outlasts the sessions that write into it.
    auto persistent = [&] {
        return GObjectHolder<WebKitNetworkSession>::adopt(
            webkit_network_session_new(data.file("data").c_str(), data.file("cache").c_str()));
    };

    {
        // A remembered deny: no sheet, and the page is refused.
        preferences.setMediaDecision(MediaDecision::deny, site, "camera");
        // The decision is already stored when the page asks, and this session is persistent, so it
        // applies.
        auto tab = test::makeEngineTab(server.url("/camera"), {.preferences = &preferences, .session = persistent()});
        tab->ensureWebView();
        test::ShownWindow shown(*tab);
        ASSERT_TRUE(test::runMainLoopUntil([&] { return test::pageSettled(*tab, "Camera"); }, kWait));
        askForCamera(*tab);
        EXPECT_EQ(cameraAnswer(*tab), "NotAllowedError");
        EXPECT_TRUE(test::dialogsOn(shown.window).empty());

        // Asked with the check box on, a deny is remembered too.
        preferences.resetMediaDecisions();
        // The same page asks again without a reload; only the stored decision is gone, and now the
        // sheet appears.
        askForCamera(*tab);
        GtkWidget* dialog = test::waitForDialog(shown.window);
        ASSERT_TRUE(dialog);
        auto boxes = test::dialogWidgets(dialog, GTK_TYPE_CHECK_BUTTON);
        ASSERT_EQ(boxes.size(), 1u);
        // Ticked before the response, since the response ends the dialog.
        gtk_check_button_set_active(GTK_CHECK_BUTTON(boxes[0]), TRUE);
        answer(dialog, sheetresponse::secondButton);
        EXPECT_EQ(cameraAnswer(*tab), "NotAllowedError");
        EXPECT_EQ(preferences.mediaDecision(site, "camera"), MediaDecision::deny);
    }

    {
        // A private window reads nothing remembered and remembers nothing:
        // it asks, without a check box, and the grant is only the page's.
        preferences.resetMediaDecisions();
        // The stored deny is there to tell the cases apart: if this tab read it, the page would be
        // refused and no dialog would come.
        preferences.setMediaDecision(MediaDecision::deny, site, "camera");
        auto tab = test::makeEngineTab(server.url("/camera"), {.preferences = &preferences});
        tab->ensureWebView();
        test::ShownWindow shown(*tab);
        ASSERT_TRUE(test::runMainLoopUntil([&] { return test::pageSettled(*tab, "Camera"); }, kWait));
        askForCamera(*tab);
        GtkWidget* dialog = test::waitForDialog(shown.window);
        ASSERT_TRUE(dialog);
        EXPECT_TRUE(test::dialogWidgets(dialog, GTK_TYPE_CHECK_BUTTON).empty());
        answer(dialog, sheetresponse::firstButton);
        EXPECT_EQ(cameraAnswer(*tab), "granted");
        // Still the one host with its deny, so the grant given in the dialog was not written over
        // it.
        EXPECT_EQ(preferences.mediaDecisionHosts().size(), 1u);
        EXPECT_EQ(preferences.mediaDecision(site, "camera"), MediaDecision::deny);

        // The grant is recorded for the web view, so taking it back stops
        // the camera; stopping the microphone leaves it running.
        EXPECT_EQ(tab->captureOrigins()[tab->webView()][site], (std::set<std::string>{"camera"}));
        // The grant comes before the capture is reported as active. Without this wait, the later
        // check that the camera still runs could look too early. The page keeps the stream in a
        // variable, so it stays in use meanwhile.
        ASSERT_TRUE(test::runMainLoopUntil(
            [&] {
                return webkit_web_view_get_camera_capture_state(tab->webView()) == WEBKIT_MEDIA_CAPTURE_STATE_ACTIVE;
            },
            kWait));
        tab->stopCapture(site, std::string("microphone"));
        // There is no event for something that does not happen, so the test gives a wrong stop a
        // moment to show.
        test::spinMainLoop(0.2);
        EXPECT_EQ(webkit_web_view_get_camera_capture_state(tab->webView()), WEBKIT_MEDIA_CAPTURE_STATE_ACTIVE);
        // With no kind given, everything the site captures is stopped.
        tab->stopCapture(site, std::nullopt);
        ASSERT_TRUE(test::runMainLoopUntil(
            [&] { return webkit_web_view_get_camera_capture_state(tab->webView()) == WEBKIT_MEDIA_CAPTURE_STATE_NONE; },
            kWait));
    }
}

}  // namespace

// The page's file panel takes its turn with the page's other sheets: an alert
// asked for while the panel is up waits for it, and shows in the
// application's type.
TEST(BrowserTabDialogsEngineTest, AFileInputTakesItsTurnWithThePagesAlerts) {
    test::ensureDisplay();
    test::FixtureServer server;
    // The dialog page with a file input added, so that one script can ask for both the panel and
    // the alert.
    server.serve("/files", std::string(kDialogPage) + "<input type=file id=file>");
    auto tab = test::makeEngineTab(server.url("/files"));
    tab->ensureWebView();
    test::ShownWindow shown(*tab);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return test::pageSettled(*tab, "Dialogs"); }, kWait));
    // Only visible choosers count, so one that has been closed but not yet destroyed is left out.
    const auto panels = [&] {
        std::vector<GtkWidget*> out;
        for (GtkWidget* w : test::windowsOn(GTK_WINDOW(shown.window)))
            if (GTK_IS_FILE_CHOOSER_DIALOG(w) && gtk_widget_get_visible(w)) out.push_back(w);
        return out;
    };

    // The click runs at once and the alert only from its timer, so the panel is asked for first.
    evaluate(tab->webView(), "document.getElementById('file').click(); ask('alert', 'After the panel'); 1");
    ASSERT_TRUE(test::runMainLoopUntil([&] { return panels().size() == 1; }, kWait));
    const auto host = sheetHostFor(GTK_WINDOW(shown.window));
    ASSERT_TRUE(test::runMainLoopUntil([&] { return waitingPageDialogs(*host) == 1; }, kWait))
        << "the alert waits behind the panel";
    // The waiting alert has no dialog on screen yet. The panel itself is not among the dialogs
    // listed here, which is why it has its own search above.
    EXPECT_TRUE(test::dialogsOn(shown.window).empty());

    // Cancelling ends the panel's turn, and that alone has to bring up the alert; the page asks
    // for nothing more.
    gtk_dialog_response(GTK_DIALOG(panels().front()), GTK_RESPONSE_CANCEL);
    GtkWidget* dialog = test::waitForDialog(shown.window);
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(panels().empty());
    EXPECT_EQ(test::dialogTexts(dialog).second, "After the panel");
    EXPECT_TRUE(gtk_widget_has_css_class(dialog, "browser-alert"));
    answer(dialog, sheetresponse::firstButton);
    // The page records its answer only after the alert returns, so this shows that its script went
    // on.
    ASSERT_TRUE(test::runMainLoopUntil([&] { return answers(*tab).size() == 1; }, kWait));
}
