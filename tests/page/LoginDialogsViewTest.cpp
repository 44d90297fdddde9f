/*
 * Drives the modal dialogs that ask for a login to save and that confirm the removal of a saved
 * one. Each test presents a window, makes a request through the same dialogs object, finds the
 * message dialog on the window and checks its texts, buttons and fields before answering it. A
 * request can end by a response, by its cancellable or by the loss of its window, and each way has
 * to give one answer. The answers are collected in a vector, so its size shows both a missing
 * answer and a repeated one.
 */
#include "page/logins/LoginDialogs.hpp"

#include "foundation/GObjectHolder.hpp"
#include "support/Display.hpp"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

using namespace norvale;

namespace {

// Gives null when no message dialog is visible, which is also how the tests see that an answered
// dialog has gone.
GtkWidget* dialogOn(GtkWindow* window) {
    GtkWidget* found = nullptr;
    for (GtkWidget* w : test::windowsOn(window))
        if (GTK_IS_MESSAGE_DIALOG(w) && gtk_widget_get_visible(w)) found = w;
    return found;
}

// A null property reads as an empty string. g_object_get hands over a newly allocated string,
// which the holder takes.
std::string property(GtkWidget* dialog, const char* name) {
    GMallocHolder<char> value;
    g_object_get(dialog, name, value.out(), nullptr);
    return value.get() ? value.get() : "";
}

// The editable fields in the dialog, in order.
void collectFields(GtkWidget* widget, std::vector<GtkWidget*>& out) {
    // The walk stops at a field: in GTK 4 an entry is built from inner widgets of its own, and
    // they must not be looked at as further fields.
    if (GTK_IS_ENTRY(widget) || GTK_IS_PASSWORD_ENTRY(widget)) {
        out.push_back(widget);
        return;
    }
    for (GtkWidget* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child))
        collectFields(child, out);
}

// A response without a button gives an empty label, so the comparison fails with a message instead
// of reading through null.
std::string buttonLabel(GtkWidget* dialog, int response) {
    GtkWidget* button = gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), response);
    return button ? gtk_button_get_label(GTK_BUTTON(button)) : "";
}

TEST(LoginDialogsViewTest, TheSaveDialogAsksForBothFieldsEmptyAndGivesThemAsTyped) {
    test::ensureDisplay();
    GtkWindow* window = GTK_WINDOW(gtk_window_new());
    gtk_window_present(window);
    auto dialogs = modalLoginDialogs();

    std::vector<std::optional<BrowserLogin>> answers;
    dialogs->askForLogin(window, "https://example.com:8443", nullptr,
                         [&](std::optional<BrowserLogin> login) { answers.push_back(login); });
    GtkWidget* dialog = dialogOn(window);
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(gtk_window_get_modal(GTK_WINDOW(dialog)));
    EXPECT_EQ(property(dialog, "text"), "Save Login for This Site…");
    // The address keeps its port here, since a login belongs to the exact site: port 8443 is a
    // different site from the default one.
    EXPECT_EQ(property(dialog, "secondary-text"),
              "https://example.com:8443\nStore one login for this exact site in this computer’s keyring. Existing "
              "Passwords and Keys entries are separate. Saving does not sign in.");
    EXPECT_EQ(buttonLabel(dialog, GTK_RESPONSE_ACCEPT), "Save");
    EXPECT_EQ(buttonLabel(dialog, GTK_RESPONSE_CANCEL), "Cancel");
    std::vector<GtkWidget*> fields;
    collectFields(dialog, fields);
    ASSERT_EQ(fields.size(), 2u);
    ASSERT_TRUE(GTK_IS_ENTRY(fields[0]));
    ASSERT_TRUE(GTK_IS_PASSWORD_ENTRY(fields[1]));
    EXPECT_STREQ(gtk_entry_get_placeholder_text(GTK_ENTRY(fields[0])), "Username or email");
    EXPECT_EQ(property(fields[1], "placeholder-text"), "Password");
    EXPECT_STREQ(gtk_editable_get_text(GTK_EDITABLE(fields[0])), "");
    EXPECT_STREQ(gtk_editable_get_text(GTK_EDITABLE(fields[1])), "");
    // In GTK 4 the focus rests on the text widget inside an entry, so a descendant of the first
    // field counts as well as the field.
    GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(dialog));
    EXPECT_TRUE(focus && (focus == fields[0] || gtk_widget_is_ancestor(focus, fields[0])));

    // The outer spaces and the quote would reveal any trimming or escaping on the way: " ada " has
    // to come back with both its spaces.
    gtk_editable_set_text(GTK_EDITABLE(fields[0]), " ada ");
    gtk_editable_set_text(GTK_EDITABLE(fields[1]), "pa\"ss ");
    gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0], (BrowserLogin{" ada ", "pa\"ss "}));
    EXPECT_FALSE(dialogOn(window));

    // Cancel, and closing the dialog, give nothing.
    for (int response : {int(GTK_RESPONSE_CANCEL), int(GTK_RESPONSE_DELETE_EVENT)}) {
        // GTK sends the delete event response when a dialog is closed by its window controls, so
        // giving it directly stands for that.
        dialogs->askForLogin(window, "https://example.com", nullptr,
                             [&](std::optional<BrowserLogin> login) { answers.push_back(login); });
        ASSERT_TRUE(dialogOn(window));
        gtk_dialog_response(GTK_DIALOG(dialogOn(window)), response);
        EXPECT_EQ(answers.back(), std::nullopt);
        EXPECT_FALSE(dialogOn(window));
    }
    // One login and two empty answers make three; a request answered twice would raise the count.
    EXPECT_EQ(answers.size(), 3u);
    gtk_window_destroy(window);
}

TEST(LoginDialogsViewTest, TheRemoveDialogConfirmsAndEndsOnceWhenCancelledOrItsWindowGoes) {
    test::ensureDisplay();
    GtkWindow* window = GTK_WINDOW(gtk_window_new());
    gtk_window_present(window);
    auto dialogs = modalLoginDialogs();
    std::vector<bool> answers;
    // All three requests append to the same vector, so the expected size grows by one with each
    // way of ending.
    const auto ask = [&](GCancellable* cancellable) {
        dialogs->confirmRemoval(window, "https://example.com", cancellable,
                                [&](bool remove) { answers.push_back(remove); });
    };

    ask(nullptr);
    GtkWidget* dialog = dialogOn(window);
    ASSERT_TRUE(dialog);
    EXPECT_EQ(property(dialog, "text"), "Remove Saved Login…");
    EXPECT_EQ(property(dialog, "secondary-text"), "https://example.com");
    EXPECT_EQ(buttonLabel(dialog, GTK_RESPONSE_ACCEPT), "Remove");
    gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
    EXPECT_EQ(answers, std::vector<bool>{true});

    auto cancellable = GObjectHolder<GCancellable>::adopt(g_cancellable_new());
    ask(cancellable.get());
    ASSERT_TRUE(dialogOn(window));
    g_cancellable_cancel(cancellable.get());
    // The answer to a cancelled request may come on a later turn of the main loop, so it is waited
    // for, unlike that of a button.
    ASSERT_TRUE(test::runMainLoopUntil([&] { return answers.size() == 2; }));
    EXPECT_FALSE(answers.back());
    EXPECT_FALSE(dialogOn(window));

    ask(nullptr);
    ASSERT_TRUE(dialogOn(window));
    gtk_window_destroy(window);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return answers.size() == 3; }));
    EXPECT_FALSE(answers.back());
    // Leaves time for a late second answer, which would raise the count above three.
    test::spinMainLoop(0.1);
    EXPECT_EQ(answers.size(), 3u);
}

}  // namespace
