/*
 * Shows the page dialogs on real GTK windows, through the host that sheetHostFor gives for a
 * window. The tests find the message dialogs on the window, fill in their widgets, send a response
 * as a button would, and check what reaches the callbacks. They also destroy the window with one
 * dialog up and another waiting, and expect a neutral answer for both.
 */
#include "page/dialogs/PageDialogs.hpp"

#include "foundation/Language.hpp"
#include "support/Display.hpp"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

using namespace norvale;

namespace {

// Hidden dialogs are left out, so an answered one that GTK has not yet freed is not counted.
std::vector<GtkWidget*> dialogsOn(GtkWindow* window) {
    std::vector<GtkWidget*> out;
    for (GtkWidget* w : test::windowsOn(window))
        if (GTK_IS_MESSAGE_DIALOG(w) && gtk_widget_get_visible(w)) out.push_back(w);
    return out;
}

// The entries and check buttons below a dialog's texts.
template <class Check>
std::vector<GtkWidget*> childrenOf(GtkWidget* dialog, Check check) {
    // Looks at the message area's direct children only, first to last, so the index in the result
    // follows the order on the dialog.
    std::vector<GtkWidget*> out;
    GtkWidget* area = gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(dialog));
    for (GtkWidget* c = gtk_widget_get_first_child(area); c; c = gtk_widget_get_next_sibling(c))
        if (check(c)) out.push_back(c);
    return out;
}

TEST(PageDialogsViewTest, ClosingTheWindowWithADialogUpAnswersEveryRequestOnce) {
    test::ensureDisplay();
    LanguageCenter::shared().setLanguage(AppLanguage::en);
    GtkWindow* window = GTK_WINDOW(gtk_window_new());
    gtk_window_present(window);
    auto host = sheetHostFor(window);

    int alerts = 0;
    std::vector<bool> confirms;
    std::vector<std::optional<std::string>> prompts;
    showPageDialog(host, scriptAlertDialog("page.test", "Hello", [&] { ++alerts; }));
    showPageDialog(host, scriptConfirmDialog("page.test", "Sure?", [&](bool yes) { confirms.push_back(yes); }));
    showPageDialog(host, scriptPromptDialog("page.test", "Name?", std::string("Ada"),
                                            [&](std::optional<std::string> t) { prompts.push_back(t); }));

    // One dialog at a time: the alert first.
    auto dialogs = dialogsOn(window);
    ASSERT_EQ(dialogs.size(), 1u);
    // The response signal runs its handlers before this call returns, so the next dialog can be
    // checked at once without running the main loop.
    gtk_dialog_response(GTK_DIALOG(dialogs[0]), sheetresponse::firstButton);
    EXPECT_EQ(alerts, 1);
    ASSERT_EQ(dialogsOn(window).size(), 1u);
    EXPECT_TRUE(confirms.empty());

    // The window goes while the confirm is up and the prompt waits.
    host.reset();
    // The test has given up its host reference, so the answers have to come from the window's
    // destruction itself. The waiting prompt gives none, not its preset "Ada".
    gtk_window_destroy(window);
    EXPECT_EQ(alerts, 1);
    EXPECT_EQ(confirms, std::vector<bool>{false});
    EXPECT_EQ(prompts, std::vector<std::optional<std::string>>{std::nullopt});
}

TEST(PageDialogsViewTest, FieldsAndCheckBoxReachTheAnswer) {
    test::ensureDisplay();
    LanguageCenter::shared().setLanguage(AppLanguage::en);
    GtkWindow* window = GTK_WINDOW(gtk_window_new());
    gtk_window_present(window);
    auto host = sheetHostFor(window);

    std::optional<SignInCredential> credential;
    showPageDialog(host, signInDialog("auth.test", std::nullopt,
                                      [&](std::optional<SignInCredential> c) { credential = std::move(c); }));
    auto dialog = dialogsOn(window).at(0);
    // Matched by the editable interface because GtkPasswordEntry is not a GtkEntry; a check for
    // GtkEntry would miss the second field.
    auto fields = childrenOf(dialog, [](GtkWidget* w) { return GTK_IS_EDITABLE(w); });
    ASSERT_EQ(fields.size(), 2u);
    EXPECT_TRUE(GTK_IS_PASSWORD_ENTRY(fields[1]));
    gtk_editable_set_text(GTK_EDITABLE(fields[0]), "ada");
    gtk_editable_set_text(GTK_EDITABLE(fields[1]), "secret");
    gtk_dialog_response(GTK_DIALOG(dialog), sheetresponse::firstButton);
    EXPECT_EQ(credential, (SignInCredential{"ada", "secret"}));

    std::optional<std::pair<MediaDecision, RememberChoice>> decision;
    showPageDialog(host, capturePermissionDialog("cam.test", CaptureType::camera, RememberOffer::offered,
                                                 [&](MediaDecision d, RememberChoice r) { decision.emplace(d, r); }));
    dialog = dialogsOn(window).at(0);
    auto boxes = childrenOf(dialog, [](GtkWidget* w) { return GTK_IS_CHECK_BUTTON(w); });
    ASSERT_EQ(boxes.size(), 1u);
    // The box starts unticked, so remembering takes a deliberate tick.
    EXPECT_FALSE(gtk_check_button_get_active(GTK_CHECK_BUTTON(boxes[0])));
    gtk_check_button_set_active(GTK_CHECK_BUTTON(boxes[0]), true);
    gtk_dialog_response(GTK_DIALOG(dialog), sheetresponse::secondButton);
    EXPECT_EQ(decision, std::make_pair(MediaDecision::deny, RememberChoice::remember));
    EXPECT_TRUE(dialogsOn(window).empty());
    gtk_window_destroy(window);
}

}  // namespace
