#include "page/documents/LocalDocument.hpp"

#include "support/Display.hpp"
#include "support/TempFolder.hpp"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

using namespace norvale;

namespace {

GtkWidget* chooserOn(GtkWindow* window) {
    GtkWidget* found = nullptr;
    for (GtkWidget* w : test::windowsOn(window))
        if (GTK_IS_APP_CHOOSER_DIALOG(w)) found = w;
    return found;
}

TEST(LocalDocumentViewTest, TheApplicationChooserIsASheetOnTheWindow) {
    test::ensureDisplay();
    test::TempFolder folder;
    const std::string path = folder.file("notes.txt");
    test::writeFile(path, "x");
    auto workspace = LocalDocument::Workspace::system();

    GtkWindow* window = GTK_WINDOW(gtk_window_new());
    gtk_window_present(window);
    auto host = sheetHostFor(window);
    std::vector<std::optional<InstalledApplication>> answers;
    workspace->chooseApplication(*host, path, [&](std::optional<InstalledApplication> app) { answers.push_back(app); });
    GtkWidget* chooser = chooserOn(window);
    ASSERT_TRUE(chooser);
    EXPECT_TRUE(gtk_window_get_modal(GTK_WINDOW(chooser)));
    EXPECT_TRUE(host->hasAttachedSheet());
    gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_CANCEL);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_FALSE(answers[0]);
    EXPECT_FALSE(host->hasAttachedSheet());

    // Gone with its window: answered once, without an application.
    workspace->chooseApplication(*host, path, [&](std::optional<InstalledApplication> app) { answers.push_back(app); });
    ASSERT_TRUE(chooserOn(window));
    gtk_window_destroy(window);
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_FALSE(answers[1]);
}

}  // namespace
