#include "page/sheets/SheetHost.hpp"

#include "support/Display.hpp"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

using namespace norvale;

namespace {

// The alert dialogs that are up on a window.
std::vector<GtkWidget*> dialogsOn(GtkWindow* window) {
    std::vector<GtkWidget*> out;
    for (GtkWidget* w : test::windowsOn(window))
        if (GTK_IS_MESSAGE_DIALOG(w) && gtk_widget_get_visible(w)) out.push_back(w);
    return out;
}

std::vector<std::string> buttonLabels(GtkWidget* dialog) {
    std::vector<std::string> labels;
    for (int response : {1000, 1001, 1002}) {
        if (GtkWidget* b = gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), response))
            labels.push_back(gtk_button_get_label(GTK_BUTTON(b)));
    }
    return labels;
}

TEST(SheetHostViewTest, AnAlertIsAModalDialogOnItsWindowUntilAnswered) {
    test::ensureDisplay();
    GtkWindow* window = GTK_WINDOW(gtk_window_new());
    gtk_window_present(window);
    auto host = sheetHostFor(window);
    ASSERT_TRUE(host);
    EXPECT_EQ(sheetHostFor(window), host);
    EXPECT_EQ(host->window(), window);

    std::vector<int> responses;
    auto sheet = host->beginAlert({"Message", "Details", {"Open", "Cancel"}}, [&](int r) { responses.push_back(r); });
    EXPECT_TRUE(host->hasAttachedSheet());
    auto dialogs = dialogsOn(window);
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_TRUE(gtk_window_get_modal(GTK_WINDOW(dialogs[0])));
    EXPECT_EQ(buttonLabels(dialogs[0]), (std::vector<std::string>{"Open", "Cancel"}));

    gtk_dialog_response(GTK_DIALOG(dialogs[0]), 1001);
    EXPECT_EQ(responses, std::vector<int>{1001});
    EXPECT_FALSE(host->hasAttachedSheet());
    EXPECT_TRUE(dialogsOn(window).empty());
    sheet.reset();

    // Closing the dialog answers with its last button.
    std::weak_ptr<Sheet> weak = host->beginAlert({"M", "", {"Open", "Cancel"}}, [&](int r) { responses.push_back(r); });
    EXPECT_FALSE(weak.expired());
    gtk_dialog_response(GTK_DIALOG(dialogsOn(window).at(0)), GTK_RESPONSE_DELETE_EVENT);
    EXPECT_EQ(responses.back(), 1001);
    EXPECT_TRUE(weak.expired());

    // Ended by its owner.
    weak = host->beginAlert({"M", "", {"Done"}}, [&](int r) { responses.push_back(r); });
    weak.lock()->end(sheetresponse::abort);
    EXPECT_EQ(responses.back(), sheetresponse::abort);
    EXPECT_TRUE(dialogsOn(window).empty());
    gtk_window_destroy(window);
}

TEST(SheetHostViewTest, DestroyingTheWindowEndsItsSheetsAndItsHost) {
    test::ensureDisplay();
    GtkWindow* window = GTK_WINDOW(gtk_window_new());
    gtk_window_present(window);
    std::weak_ptr<SheetHost> weakHost = sheetHostFor(window);
    std::optional<int> response;
    weakHost.lock()->beginAlert({"M", "", {"Done"}}, [&](int r) { response = r; });
    gtk_window_destroy(window);
    EXPECT_EQ(response, sheetresponse::abort);
    EXPECT_TRUE(weakHost.expired());
    EXPECT_FALSE(sheetHostFor(nullptr));
}

}  // namespace
