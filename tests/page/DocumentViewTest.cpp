// The page area of a local document, on real files, in a real window.

#include "page/documents/DocumentContentView.hpp"

#include "foundation/Language.hpp"
#include "page/documents/DocumentNotice.hpp"
#include "page/documents/DocumentPreview.hpp"
#include "support/Display.hpp"
#include "support/Images.hpp"
#include "support/TempFolder.hpp"

#include <gtest/gtest.h>
#include <gtkmm/init.h>
#include <gtkmm/window.h>

#include <filesystem>

using namespace norvale;
using Kind = LocalDocument::Content::Kind;

namespace {

std::string urlOf(const std::string& path) {
    GMallocHolder<char> uri(g_filename_to_uri(path.c_str(), nullptr, nullptr));
    return uri.get();
}

// Gives each test a temporary folder, a list of windows and one slot. open() writes a file and
// makes its document, and show() puts a document into a new window. All views of a test share the
// slot, as the successive views of one tab would, so the text view shown last is the one it holds.
class DocumentViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Before the first widget, so that labels can be read back.
        g_setenv("GTK_A11Y", "test", TRUE);
        test::ensureDisplay();
        // No Gtk::Application runs here to set gtkmm up, so its wrappers are registered by hand.
        Gtk::init_gtkmm_internals();
    }
    void TearDown() override {
        // The language is shared by the whole process; a test that switched to Turkish would
        // otherwise change the labels the next one reads.
        LanguageCenter::shared().setLanguage(AppLanguage::en);
        // show() makes the windows with plain new, so they are deleted here. This happens before
        // the fixture's members go, while the slot and the folder still exist for any view that is
        // closing.
        for (auto* window : windows) window->destroy();
        for (auto* window : windows) delete window;
    }

    std::shared_ptr<LocalDocument> open(const std::string& name, const std::string& contents) {
        const std::string path = folder.file(name);
        // Lets a name carry folders of its own, such as "site/page.html".
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        test::writeFile(path, contents);
        return std::make_shared<LocalDocument>(urlOf(path), std::nullopt, std::nullopt, std::nullopt);
    }

    // The page area in a window of its own, drawn once.
    DocumentContentView& show(std::shared_ptr<LocalDocument> document, DocumentCommands commands = {}) {
        auto* window = new Gtk::Window();
        windows.push_back(window);
        window->set_default_size(900, 600);
        // Managed, so the window's reference keeps the view alive: the returned reference is good
        // only until the child is unset or the window goes.
        auto* view = Gtk::make_managed<DocumentContentView>(std::move(document), std::move(commands), slot);
        window->set_child(*view);

        window->present();
        // A mapped view can still have no width before its first layout, so both are waited for.
        // On a timeout the test is marked as failed but goes on.
        EXPECT_TRUE(test::runMainLoopUntil([&] { return view->get_mapped() && view->get_width() > 0; }));
        return *view;
    }

    test::TempFolder folder;
    std::shared_ptr<DocumentTextViewSlot> slot = std::make_shared<DocumentTextViewSlot>();
    // In the order of the show() calls; tests pick a window by its index.
    std::vector<Gtk::Window*> windows;
};

TEST_F(DocumentViewTest, ATextFileShowsReadOnlyAndFindWrapsInIt) {
    const auto document = open("notes.txt", "alpha beta\nALPHA gamma\n");
    auto& view = show(document);
    DocumentTextView* text = view.textView();
    ASSERT_TRUE(text);
    EXPECT_EQ(slot->view(), text);
    EXPECT_EQ(text->textView().get_buffer()->get_text(), "alpha beta\nALPHA gamma\n");
    EXPECT_FALSE(text->textView().get_editable());
    EXPECT_TRUE(text->textView().get_monospace());
    EXPECT_EQ(text->textView().get_wrap_mode(), Gtk::WrapMode::NONE);
    EXPECT_EQ(text->get_margin_top(), DocumentContentView::contentTopInset);
    // GTK's check returns null when the property matches and a text with the actual value when it
    // does not, hence the comparison with nullptr.
    EXPECT_EQ(gtk_test_accessible_check_property(GTK_ACCESSIBLE(text->textView().gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                                 "Local file"),
              nullptr);
    // A text document's bar: no "Allow Folder…".
    EXPECT_FALSE(view.allowFolderButton().get_visible());
    EXPECT_TRUE(view.openInApplicationButton().get_visible());

    // Each find starts from the selection the one before it left. The first line has ten
    // characters and a newline, so the second match starts at 11.
    EXPECT_TRUE(text->find("alpha", SearchDirection::forwards));
    EXPECT_EQ(text->selection(), (TextRange{0, 5}));
    EXPECT_TRUE(text->find("alpha", SearchDirection::forwards));
    EXPECT_EQ(text->selection(), (TextRange{11, 5}));
    EXPECT_TRUE(text->find("alpha", SearchDirection::forwards));  // wrapped
    EXPECT_EQ(text->selection(), (TextRange{0, 5}));
    EXPECT_TRUE(text->find("Alpha", SearchDirection::backwards));  // wrapped to the last
    EXPECT_EQ(text->selection(), (TextRange{11, 5}));
    // A search without a result must leave the selection where it was.
    EXPECT_FALSE(text->find("delta", SearchDirection::forwards));
    EXPECT_EQ(text->selection(), (TextRange{11, 5}));

    // A reload with the same text keeps the selection; a new text replaces
    // it in the same view and starts at the top.
    document->reload();
    EXPECT_EQ(view.textView(), text);
    EXPECT_EQ(text->selection(), (TextRange{11, 5}));
    // The new text reaches the view only through reload(), and at once: no turn of the main loop
    // is needed before the checks.
    test::writeFile(folder.file("notes.txt"), "gamma\n");
    document->reload();
    EXPECT_EQ(view.textView(), text);
    EXPECT_EQ(text->text(), "gamma\n");
    EXPECT_EQ(text->selection(), (TextRange{0, 0}));
    // Finds a word in the new text, so the search must not still be working on the old one.
    EXPECT_TRUE(text->find("GAMMA", SearchDirection::forwards));

    LanguageCenter::shared().setLanguage(AppLanguage::tr);
    EXPECT_EQ(gtk_test_accessible_check_property(GTK_ACCESSIBLE(text->textView().gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                                 "Yerel dosya"),
              nullptr);
}

TEST_F(DocumentViewTest, ALaterTextViewKeepsTheTabsSlot) {
    auto& first = show(open("one.txt", "one"));
    DocumentTextView* firstText = first.textView();
    auto& second = show(open("two.txt", "two"));
    ASSERT_EQ(slot->view(), second.textView());
    // The first view goes: the slot stays with the second.
    bool firstGone = false;
    // The check on the slot means something only after the first view is really gone, because its
    // going is what could wrongly empty the slot. The signal tells when that has happened.
    firstText->signal_destroy().connect([&] { firstGone = true; });
    windows[0]->unset_child();
    ASSERT_TRUE(test::runMainLoopUntil([&] { return firstGone; }));
    EXPECT_EQ(slot->view(), second.textView());
    windows[1]->unset_child();
    // GTK lets go of a removed widget on a later turn of the main loop.
    EXPECT_TRUE(test::runMainLoopUntil([&] { return slot->view() == nullptr; }));
}

TEST_F(DocumentViewTest, PreviewsShowImagesAsPicturesAndOtherFilesAsTheirType) {
    test::writePNG(folder.file("photo.png"), 40, 30);
    const auto photo =
        std::make_shared<LocalDocument>(urlOf(folder.file("photo.png")), std::nullopt, std::nullopt, std::nullopt);
    ASSERT_EQ(photo->content(), LocalDocument::Content::preview());
    auto& view = show(photo);
    DocumentPreview* preview = view.preview();
    ASSERT_TRUE(preview);
    // The picture is loaded in the background, so the preview has to leave its loading state
    // before its outcome can be read.
    ASSERT_TRUE(test::runMainLoopUntil([&] { return preview->shown() != DocumentPreview::Shown::loading; }));
    ASSERT_EQ(preview->shown(), DocumentPreview::Shown::picture);
    GdkPaintable* paintable = gtk_picture_get_paintable(preview->picture()->gobj());
    ASSERT_TRUE(paintable);
    // The intrinsic size is that of the decoded image, 40 by 30, whatever size the widget is drawn
    // at.
    EXPECT_EQ(gdk_paintable_get_intrinsic_width(paintable), 40);
    EXPECT_EQ(gdk_paintable_get_intrinsic_height(paintable), 30);
    EXPECT_EQ(preview->get_margin_top(), DocumentContentView::contentTopInset);
    EXPECT_FALSE(view.allowFolderButton().get_visible());
    EXPECT_TRUE(view.openInApplicationButton().get_visible());
    EXPECT_TRUE(view.showInFolderButton().get_visible());

    // A new revision is a new preview, not an updated one.
    photo->reload();
    EXPECT_NE(view.preview(), nullptr);
    // The preview is asked for anew on each turn, since the pointer taken before the reload may no
    // longer be valid.
    EXPECT_TRUE(test::runMainLoopUntil([&] { return view.preview()->shown() == DocumentPreview::Shown::picture; }));

    // An archive, and a picture that does not decode: the type's icon, the
    // name and the type's description.
    struct Case {
        std::string name, contents, type;
    };
    // The first text contains zero bytes, which would end a string built from a plain literal, so
    // its length of 8 is given.
    const Case cases[] = {
        {"bundle.zip", std::string("PK\x03\x04\x14\0\0\0", 8) + std::string(40, 'x'), "application/zip"},
        {"broken.png", "\x89PNG\r\n\x1a\nnot really", "image/png"},
    };
    for (const auto& c : cases) {
        const auto document = open(c.name, c.contents);
        ASSERT_EQ(document->content(), LocalDocument::Content::preview()) << c.name;
        DocumentPreview* other = show(document).preview();
        ASSERT_TRUE(test::runMainLoopUntil([&] { return other->shown() != DocumentPreview::Shown::loading; }));
        ASSERT_EQ(other->shown(), DocumentPreview::Shown::summary) << c.name;
        EXPECT_EQ(std::string(other->summary()->nameLabel().get_text()), c.name);
        // The expected wording comes from GLib for the same type, so the test does not depend on
        // the system's language or type database.
        GMallocHolder<char> description(g_content_type_get_description(c.type.c_str()));
        EXPECT_EQ(other->summary()->messageLabel().get_text(), description.get()) << c.name;
        EXPECT_TRUE(other->summary()->icon().get_gicon()) << c.name;
        EXPECT_FALSE(other->summary()->actionButton());
    }
}

TEST_F(DocumentViewTest, AnUnreadableFileShowsTheNoticeWithChooseFile) {
    const auto document = open("gone.txt", "soon gone");
    int chooseFile = 0;
    // Only the command this test clicks is filled in; the others stay empty.
    auto& view = show(document, {.chooseFile = [&] { ++chooseFile; }, .chooseFolder = {}, .window = {}});
    ASSERT_TRUE(view.textView());
    std::filesystem::remove(folder.file("gone.txt"));
    document->reload();
    // Checked without running the main loop: the slot has to be empty as soon as reload() returns,
    // even if GTK lets go of the old widget later.
    EXPECT_EQ(slot->view(), nullptr);  // the text view went with its document's text
    DocumentNotice* notice = view.notice();
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->nameLabel().get_text(), "gone.txt");
    EXPECT_EQ(notice->messageLabel().get_text(),
              "This file is missing or access is unavailable. Choose the file again to grant access.");
    ASSERT_TRUE(notice->actionButton());
    EXPECT_EQ(notice->actionButton()->get_label(), "Choose File…");
    // Emitting the signal runs its handlers before returning, so the count can be read on the next
    // line.
    g_signal_emit_by_name(notice->actionButton()->gobj(), "clicked");
    EXPECT_EQ(chooseFile, 1);
    // Nothing to open: only "Show in Folder" is left in the bar.
    EXPECT_FALSE(view.openInApplicationButton().get_visible());
    EXPECT_FALSE(view.allowFolderButton().get_visible());
    EXPECT_TRUE(view.showInFolderButton().get_visible());

    // A folder at the file's place: the other message.
    std::filesystem::create_directory(folder.file("gone.txt"));
    document->reload();
    // Fetched again, because a reload may put a new notice in place of the old one.
    ASSERT_TRUE(view.notice());
    EXPECT_EQ(view.notice()->messageLabel().get_text(), "Choose a file to open.");
    LanguageCenter::shared().setLanguage(AppLanguage::tr);
    EXPECT_EQ(view.notice()->actionButton()->get_label(), "Dosya Seç…");
}

TEST_F(DocumentViewTest, AWebPageShowsTheTabsContentOverTheBar) {
    // Long enough not to fit in the bar of a window 900 wide, which the check for a cut name below
    // depends on.
    const std::string name = "a-very-long-name-of-a-page-that-goes-on-and-on-and-on-and-on-and-on-and-on-and-on.html";
    const auto document = open("site/" + name, "<p>page</p>");
    int chooseFolder = 0;
    auto& view = show(document, {.chooseFile = {}, .chooseFolder = [&] { ++chooseFolder; }, .window = {}});
    EXPECT_TRUE(view.showsWebContent());

    // The name on one line, cut in the middle, with the whole path as tooltip.
    EXPECT_EQ(std::string(view.nameLabel().get_text()), name);
    EXPECT_EQ(view.nameLabel().get_ellipsize(), Pango::EllipsizeMode::MIDDLE);
    EXPECT_TRUE(view.nameLabel().get_single_line_mode());
    EXPECT_EQ(std::string(view.nameLabel().get_tooltip_text()), folder.file("site/" + name));
    // The mode read above only says where a cut would fall. Whether the name was cut is known to
    // the layout alone, and only once the label has a width.
    EXPECT_TRUE(test::runMainLoopUntil([&] {
        return view.nameLabel().get_width() > 0 && pango_layout_is_ellipsized(view.nameLabel().get_layout()->gobj());
    }));

    ASSERT_TRUE(view.allowFolderButton().get_visible());
    EXPECT_EQ(view.allowFolderButton().get_label(), "Allow Folder…");
    EXPECT_EQ(view.allowFolderButton().get_tooltip_text(),
              "Choose the folder containing this page to load its images, styles and scripts.");
    EXPECT_TRUE(view.allowFolderButton().has_css_class("browser-chip"));
    g_signal_emit_by_name(view.allowFolderButton().gobj(), "clicked");
    // The view passes the click on to the command; choosing the folder is left to whoever supplied
    // it.
    EXPECT_EQ(chooseFolder, 1);

    // The bar's error line shows above the buttons until the next reload.
    EXPECT_FALSE(view.actionErrorLabel().get_visible());
    document->setActionError(std::string("Choose a folder that contains this file."));
    EXPECT_TRUE(view.actionErrorLabel().get_visible());
    EXPECT_EQ(view.actionErrorLabel().get_text(), "Choose a folder that contains this file.");
    document->reload();
    EXPECT_FALSE(view.actionErrorLabel().get_visible());

    // The tab's web content is placed while it has one; asleep, the bar stays.
    Gtk::Label page("web content");
    // A label takes the part of the web view. It belongs to this test and not to the view, which
    // may place it and let it go but must not destroy it.
    view.setWebContent(&page);
    ASSERT_TRUE(page.get_parent());
    EXPECT_TRUE(page.is_ancestor(view));
    view.setWebContent(nullptr);
    EXPECT_FALSE(page.get_parent());
    EXPECT_TRUE(view.showInFolderButton().get_visible());

    // The web view cannot show the file after all: the preview takes its place
    // and the content is let go, not destroyed.
    view.setWebContent(&page);
    // The file is unchanged; only the document's kind switches, and the view follows within the
    // call.
    document->showAsPreview();
    EXPECT_TRUE(view.preview());
    EXPECT_FALSE(page.get_parent());
    EXPECT_FALSE(view.allowFolderButton().get_visible());
    // Clearing must also work when the content has already been let go. The label ends with this
    // test, before TearDown closes the window, so the view may not hold on to it.
    view.setWebContent(nullptr);

    LanguageCenter::shared().setLanguage(AppLanguage::tr);
    EXPECT_EQ(view.openInApplicationButton().get_label(), "Uygulamada Aç");
    EXPECT_EQ(view.showInFolderButton().get_label(), "Klasörde Göster");
    // This button is hidden while the preview shows, yet its label has to follow the language too,
    // ready for when it is shown again.
    EXPECT_EQ(view.allowFolderButton().get_label(), "Klasöre İzin Ver…");
}

}  // namespace
