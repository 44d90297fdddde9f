/*
 * Drives the real GTK dialogs through which a local document asks for an application, a folder or
 * a file. Each test presents a window, gets a sheet host for it and makes a request. It then looks
 * up the resulting dialog among the window's visible ones, and either answers it or destroys the
 * window under it. Answers land in locals that the callbacks capture by reference, and the host's
 * attached sheet state is compared with them. The display has to be ready before the first widget
 * is made.
 */
#include "page/documents/LocalDocument.hpp"

#include "support/Display.hpp"
#include "support/TempFolder.hpp"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <filesystem>

using namespace norvale;

namespace {

// The visible dialogs of one kind that are transient for the window.
std::vector<GtkWidget*> dialogsOn(GtkWindow* window, GType type) {
    std::vector<GtkWidget*> found;
    // A dialog that has been answered and hidden, but not yet destroyed, no longer counts as being
    // up.
    for (GtkWidget* w : test::windowsOn(window))
        if (G_TYPE_CHECK_INSTANCE_TYPE(w, type) && gtk_widget_get_visible(w)) found.push_back(w);
    return found;
}

// Gives null when no chooser is showing, so callers assert on the result before using it.
GtkWidget* chooserOn(GtkWindow* window) {
    const auto found = dialogsOn(window, GTK_TYPE_APP_CHOOSER_DIALOG);
    return found.empty() ? nullptr : found.front();
}

// The path must be absolute: g_filename_to_uri gives null for a relative one, and a std::string
// cannot be built from null.
std::string urlOf(const std::string& path) {
    char* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    std::string out = uri;
    g_free(uri);
    return out;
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
    // Keeps each answer instead of the latest, so a callback that ran twice would show in the
    // size.
    std::vector<std::optional<InstalledApplication>> answers;
    workspace->chooseApplication(*host, path, [&](std::optional<InstalledApplication> app) { answers.push_back(app); });
    GtkWidget* chooser = chooserOn(window);
    ASSERT_TRUE(chooser);
    EXPECT_TRUE(gtk_window_get_modal(GTK_WINDOW(chooser)));
    EXPECT_TRUE(host->hasAttachedSheet());
    // The response signal runs its handlers before this call returns, so the answer is checked
    // without turning the main loop.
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

TEST(LocalDocumentViewTest, TheFolderPanelIsOneSheetStartingInTheDocumentsFolder) {
    test::ensureDisplay();
    test::TempFolder folder;
    // The page lies in root/site, where the panel is expected to open. The folder chosen later,
    // root, is one level above it.
    std::filesystem::create_directories(folder.file("root/site"));
    test::writeFile(folder.file("root/site/page.html"), "<p/>");
    auto document = std::make_shared<LocalDocument>(urlOf(folder.file("root/site/page.html")), std::nullopt,
                                                    std::nullopt, std::nullopt);
    GtkWindow* window = GTK_WINDOW(gtk_window_new());
    gtk_window_present(window);
    auto host = sheetHostFor(window);
    int allowed = 0;

    document->chooseFolder(
        host, [] { return true; }, [&] { ++allowed; });
    auto panels = dialogsOn(window, GTK_TYPE_FILE_CHOOSER_DIALOG);
    ASSERT_EQ(panels.size(), 1u);
    GtkFileChooser* panel = GTK_FILE_CHOOSER(panels[0]);
    // GTK makes the panel modal when it shows it.
    EXPECT_TRUE(test::runMainLoopUntil([&] { return gtk_window_get_modal(GTK_WINDOW(panels[0])); }));
    EXPECT_EQ(gtk_file_chooser_get_action(panel), GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER);
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(panels[0])),
                 "Choose the folder containing this page to load its images, styles and scripts.");
    // The panel loads its folder on later turns of the main loop.
    const auto showsFolder = [&](const std::string& wanted) {
        return test::runMainLoopUntil(
            [&] {
                // Both the folder and its path are new allocations on each poll and are released
                // on each poll. A null folder means only that the panel is not there yet; g_free
                // accepts null, g_object_unref does not.
                GFile* current = gtk_file_chooser_get_current_folder(panel);
                char* path = current ? g_file_get_path(current) : nullptr;
                const bool there = path && wanted == path;
                g_free(path);
                if (current) g_object_unref(current);
                return there;
            });
    };
    EXPECT_TRUE(showsFolder(folder.file("root/site")));
    EXPECT_TRUE(host->hasAttachedSheet());
    // One panel per window: a second request while it is up shows nothing.
    document->chooseFile(host, [](const std::string&) { ADD_FAILURE() << "no second panel"; });
    EXPECT_EQ(dialogsOn(window, GTK_TYPE_FILE_CHOOSER_DIALOG).size(), 1u);

    // The person picks the folder above the page.
    GFile* chosen = g_file_new_for_path(folder.file("root").c_str());
    // This change also takes effect on later turns, so the accept waits until the panel reports
    // root. Answered sooner, it could still stand at root/site.
    gtk_file_chooser_set_current_folder(panel, chosen, nullptr);
    g_object_unref(chosen);
    ASSERT_TRUE(showsFolder(folder.file("root")));
    gtk_dialog_response(GTK_DIALOG(panels[0]), GTK_RESPONSE_ACCEPT);
    EXPECT_EQ(allowed, 1);
    EXPECT_EQ(document->folderURL(), urlOf(folder.file("root")));
    EXPECT_FALSE(host->hasAttachedSheet());
    // The count, the folder and the sheet state are right as soon as the response returns; the
    // panel itself may go on a later turn.
    EXPECT_TRUE(test::runMainLoopUntil([&] { return dialogsOn(window, GTK_TYPE_FILE_CHOOSER_DIALOG).empty(); }));

    // Gone with its window: nothing is chosen and no sheet stays counted.
    bool answered = false;
    document->chooseFile(host, [&](const std::string&) { answered = true; });
    ASSERT_EQ(dialogsOn(window, GTK_TYPE_FILE_CHOOSER_DIALOG).size(), 1u);
    gtk_window_destroy(window);
    // Here the application chooser would have answered with no value; a file request that loses
    // its window does not run its callback.
    EXPECT_FALSE(answered);
    EXPECT_FALSE(host->hasAttachedSheet());
}

}  // namespace
