#include "page/documents/LocalDocument.hpp"

#include "foundation/Language.hpp"
#include "support/Display.hpp"
#include "support/TempFolder.hpp"

#include <gtest/gtest.h>

#include <gio/gio.h>
#include <unistd.h>

#include <filesystem>

using namespace norvale;
using Kind = LocalDocument::Content::Kind;

namespace {

// These texts are compared word for word with what the document reports in English, so a change of
// wording there has to be made here too.
const std::string kMissing = "This file is missing or access is unavailable. Choose the file again to grant access.";
const std::string kNoOther =
    "No other application is registered for this file. Use your file manager's Open With menu to choose one.";

// The path must be absolute, since g_filename_to_uri returns null for a relative one. It also
// escapes spaces and non-ASCII bytes, and its result is owned by the caller, hence the copy before
// g_free.
std::string urlOf(const std::string& path) {
    char* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    std::string out = uri;
    g_free(uri);
    return out;
}

// A bookmark is compared as the raw bytes of a path, without the escapes a file address would
// have.
Bytes bytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

// A desktop that records what the document asks of it.
class RecordingWorkspace : public LocalDocument::Workspace {
public:
    std::optional<InstalledApplication> defaultApplication(const std::string& path) override {
        askedDefaultFor.push_back(path);
        return defaultApp;
    }
    // The callback is stored, not run, so a test decides when the answer arrives and what it is.
    // The same holds for open and chooseItem.
    void chooseApplication(SheetHost&, const std::string& path,
                           std::function<void(std::optional<InstalledApplication>)> chosen) override {
        chooserFor.push_back(path);
        choose = std::move(chosen);
    }
    // Address and application are joined into one string, so a single comparison checks both.
    void open(const std::string& fileURL, const InstalledApplication& application,
              std::function<void(bool)> done) override {
        opened.push_back(fileURL + " with " + application.displayName);
        openDone = std::move(done);
    }
    void showInFolder(const std::string& fileURL) override { shown.push_back(fileURL); }
    void chooseItem(SheetHost&, Choice choice, const std::string& startFolderURL, const std::string& message,
                    std::function<void(std::optional<std::string>)> chosen) override {
        panels.push_back({choice, startFolderURL, message});
        choosePanel = std::move(chosen);
    }

    struct Panel {
        Choice choice;
        std::string startFolderURL, message;
    };
    // Requests pile up in the lists, but each callback slot holds just the latest one: a second
    // request replaces the callback of the first.
    std::vector<Panel> panels;
    std::function<void(std::optional<std::string>)> choosePanel;
    std::optional<InstalledApplication> defaultApp;
    std::vector<std::string> askedDefaultFor, chooserFor, opened, shown;
    std::function<void(std::optional<InstalledApplication>)> choose;
    std::function<void(bool)> openDone;
};

// Provides the window that sheets hang on. No test here needs an alert, so beginAlert gives back
// no sheet; attachSheet, inherited from SheetHost, is what makes the window busy.
class StandInWindow : public SheetHost {
public:
    std::shared_ptr<Sheet> beginAlert(const SheetAlert&, std::function<void(int)>) override { return nullptr; }
};

// Name and id are enough here: the id tells this browser apart from other applications, and the
// name shows up in the recorded text.
InstalledApplication application(const std::string& name, const std::string& id) {
    InstalledApplication app;
    app.displayName = name;
    app.id = id;
    return app;
}

class LocalDocumentTest : public ::testing::Test {
protected:
    // The language is shared by the whole process. Restoring it here also covers a test that
    // leaves early through a failed ASSERT, so Turkish texts cannot leak into the next test.
    void TearDown() override { LanguageCenter::shared().setLanguage(AppLanguage::en); }

    // Creates the parent folders first, so a test can name a nested path such as "docs/page.html"
    // directly, and returns the absolute path that urlOf needs.
    std::string write(const std::string& name, const std::string& contents) {
        const std::string path = folder.file(name);
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        test::writeFile(path, contents);
        return path;
    }
    // Leaving out the optional arguments gives a document with no stored bookmark and no allowed
    // folder. The recording workspace is shared with it, so the test can still read the requests
    // after the document is destroyed.
    std::unique_ptr<LocalDocument> open(const std::string& url, std::optional<Bytes> fileBookmark = std::nullopt,
                                        std::optional<Bytes> folderBookmark = std::nullopt,
                                        std::optional<std::string> folderURL = std::nullopt) {
        return std::make_unique<LocalDocument>(url, fileBookmark, folderBookmark, folderURL, workspace);
    }

    test::TempFolder folder;
    std::shared_ptr<RecordingWorkspace> workspace = std::make_shared<RecordingWorkspace>();
};

TEST_F(LocalDocumentTest, ClassifiesFilesByNameTypeAndContent) {
    // The length is spelled out because the data contains zero bytes: without it the string would
    // end after the first 8 bytes instead of 16.
    const std::string png("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
    struct Case {
        std::string name;
        std::string contents;
        LocalDocument::Content expected;
    };
    // The name alone does not settle it. nul.txt and latin1.txt end in .txt but fall back to the
    // preview because their bytes do not decode as text, while .rtf and .svg are previewed
    // although theirs would. In utf16.txt the mark FF FE means little-endian, so 61 00 and 5F 01
    // become "a" and U+015F.
    const Case cases[] = {
        {"Index.HTM", "<p>hi</p>", LocalDocument::Content::webpage()},
        {"page.xhtml", "<html/>", LocalDocument::Content::webpage()},
        {"notes.RTF", "{\\rtf1 hello}", LocalDocument::Content::preview()},
        {"Makefile", "all:\n\ttrue\n", LocalDocument::Content::text("all:\n\ttrue\n")},
        {".gitignore", "*.o\n", LocalDocument::Content::text("*.o\n")},
        {"LICENSE", "Permission is granted.", LocalDocument::Content::text("Permission is granted.")},
        {"empty.txt", "", LocalDocument::Content::text("")},
        {"data.json", "{\"a\":1}", LocalDocument::Content::text("{\"a\":1}")},
        {"main.c", "int main(){}", LocalDocument::Content::text("int main(){}")},
        {"bom.md", "\xEF\xBB\xBF# Başlık", LocalDocument::Content::text("# Başlık")},
        {"utf16.txt",
         std::string("\xFF\xFE"
                     "a\0\x5F\x01",
                     6),
         LocalDocument::Content::text("aş")},
        {"nul.txt", std::string("a\0b", 3), LocalDocument::Content::preview()},
        {"latin1.txt", "caf\xE9", LocalDocument::Content::preview()},
        {"picture.png", png, LocalDocument::Content::preview()},
        {"drawing.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\"/>", LocalDocument::Content::preview()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto document = open(urlOf(write(c.name, c.contents)));
        EXPECT_EQ(document->content(), c.expected);
    }

    // A folder exists but is not a file, so it gets a different message from a path that is gone.
    std::filesystem::create_directory(folder.file("plain-folder"));
    EXPECT_EQ(open(urlOf(folder.file("plain-folder")))->content(),
              LocalDocument::Content::unavailable("Choose a file to open."));
    EXPECT_EQ(open(urlOf(folder.file("gone.txt")))->content(), LocalDocument::Content::unavailable(kMissing));
    // The same missing file must now be reported in Turkish, which shows that the message follows
    // the current language.
    LanguageCenter::shared().setLanguage(AppLanguage::tr);
    EXPECT_EQ(open(urlOf(folder.file("gone.txt")))->content(),
              LocalDocument::Content::unavailable(
                  "Dosya bulunamadı veya erişim izni yok. Erişim vermek için dosyayı yeniden seçin."));
}

TEST_F(LocalDocumentTest, TextUpToFourMebibytes) {
    // The limit is inclusive: a file of exactly maximumTextBytes is still text, and one more byte
    // turns it into a preview.
    const std::string exact(LocalDocument::maximumTextBytes, 'a');
    const auto atLimit = open(urlOf(write("exact.txt", exact)));
    EXPECT_EQ(atLimit->content().kind, Kind::text);
    EXPECT_EQ(atLimit->content().value.size(), exact.size());
    EXPECT_EQ(open(urlOf(write("over.txt", exact + "a")))->content(), LocalDocument::Content::preview());
}

TEST_F(LocalDocumentTest, TextTestAndDecodingTables) {
    // None of these files is opened; name and reported type decide. An .rtf name wins over
    // text/plain, and .env wins over a generic binary type, while an unknown .bin follows its
    // type. Extensions ignore case, as .TOML shows, but the bare name Dockerfile does not.
    const std::tuple<const char*, std::optional<std::string>, bool> files[] = {
        {"/x/a.rtf", "text/plain", false},
        {"/x/a.RTFD", std::nullopt, false},
        {"/x/a.bin", "text/plain", true},
        {"/x/a.bin", "text/x-python", true},
        {"/x/a.svg", "image/svg+xml", false},
        {"/x/a.TOML", std::nullopt, true},
        {"/x/a.env", "application/octet-stream", true},
        {"/x/Dockerfile", std::nullopt, true},
        {"/x/dockerfile", std::nullopt, false},
        {"/x/README", std::nullopt, true},
        {"/x/a.png", "image/png", false},
    };
    for (const auto& [path, type, text] : files) EXPECT_EQ(LocalDocument::isTextFile(path, type), text) << path;

    // Lengths are given wherever the bytes include a zero. In the surrogate pair the units are
    // D83D and DE00, which combine to 10000 + (3D << 10) + 200 = 1F600 in hexadecimal. No value
    // means the bytes are refused as text, which is different from the empty string an empty file
    // gives.
    const std::pair<std::string, std::optional<std::string>> decodings[] = {
        {"", ""},
        {"plain", "plain"},
        {"\xEF\xBB\xBFwith bom", "with bom"},
        {std::string("\xFE\xFF\0a\0\xE7", 6), "aç"},
        {std::string("\xFF\xFE\x3D\xD8\x00\xDE", 6), "\U0001F600"},  // a surrogate pair
        {std::string("\xFF\xFE\x00\xD8", 4), std::nullopt},          // a lone surrogate
        {std::string("\xFF\xFE"
                     "a",
                     3),
         std::nullopt},  // half a unit
        {std::string("\xFF\xFE"
                     "a\0\0\0",
                     6),
         std::nullopt},                             // U+0000
        {std::string("a\0\0\0", 4), std::nullopt},  // UTF-16 without a mark is tried as UTF-8
        {"\xC3\x28", std::nullopt},
        {"\xED\xA0\x80", std::nullopt},  // an encoded surrogate is not UTF-8
    };
    for (const auto& [bytes, text] : decodings) EXPECT_EQ(LocalDocument::decodeText(bytes), text) << bytes;
}

TEST_F(LocalDocumentTest, WithinComparesPathComponentsAfterResolvingLinks) {
    const auto root = folder.path();
    write("a/b/c.html", "");
    write("a/bc/x", "");
    // The link gives a/b a second path, so rows that go through it match only if both sides are
    // resolved before they are compared.
    std::filesystem::create_directory_symlink(root + "/a/b", root + "/link");
    // "a/bc/x" starts with the characters of "a/b" but its component is "bc", so it is outside. A
    // folder counts as within itself, and a file that does not exist yet can still be placed by
    // its path.
    const std::tuple<std::string, std::string, bool> cases[] = {
        {root + "/a/b/c.html", root + "/a/b", true},
        {root + "/a/bc/x", root + "/a/b", false},
        {root + "/a/b", root + "/a/b", true},
        {root + "/a/b/", root + "/a/b", true},
        {root + "/a", root + "/a/b", false},
        {root + "/link/c.html", root + "/a/b", true},
        {root + "/a/b/c.html", root + "/link", true},
        {root + "/a/b/../bc/x", root + "/a/b", false},
        {root + "/a/b/new/not-yet.txt", root + "/a/b", true},
    };
    for (const auto& [item, within, expected] : cases)
        EXPECT_EQ(LocalDocument::isWithin(urlOf(item), urlOf(within)), expected) << item << " in " << within;
    // An address that is not a file is never within anything, whichever side it stands on, even
    // when the path looks the same.
    EXPECT_FALSE(LocalDocument::isWithin("https://example.com/a/b/c", urlOf(root + "/a/b")));
    EXPECT_FALSE(LocalDocument::isWithin(urlOf(root + "/a/b/c.html"), "https://example.com/a/b"));

    // Without an allowed folder the document covers its own file, also when reached through the
    // link or with a query, but not a file elsewhere.
    const auto document = open(urlOf(root + "/a/b/c.html") + "#top");
    EXPECT_TRUE(document->covers(urlOf(root + "/link/c.html") + "?q=1"));
    EXPECT_FALSE(document->covers(urlOf(root + "/a/bc/x")));
    EXPECT_FALSE(document->covers("https://example.com/"));
    // The anchor is left out: read access is given to a file or folder, not to a place in it.
    EXPECT_EQ(document->readAccessURL(), urlOf(root + "/a/b/c.html"));
    // Allowing the folder a widens the cover from one file to everything below it, so a/bc/x,
    // refused above, is now accepted. The expectations that follow depend on this step.
    ASSERT_TRUE(document->allowFolder(urlOf(root + "/a")));
    EXPECT_TRUE(document->covers(urlOf(root + "/a/bc/x")));
    EXPECT_FALSE(document->covers(urlOf(root + "/elsewhere")));
}

TEST_F(LocalDocumentTest, BookmarksAreCheckedPathsOfExistingFiles) {
    const std::string file = write("docs/page.html", "<p/>");
    const std::string moved = write("moved/page.html", "<p/>");
    const auto document = open(urlOf(file));
    // A document opened without a bookmark makes one for its file, while the folder stays unset
    // until one is given.
    EXPECT_EQ(document->fileBookmark(), bytesOf(file));
    EXPECT_FALSE(document->folderBookmark());
    EXPECT_FALSE(document->folderURL());

    // The bookmark's file wins, keeping the anchor and query asked for.
    const auto restored = open(urlOf(file) + "?v=2#intro", bytesOf(moved));
    EXPECT_EQ(restored->url(), urlOf(moved) + "?v=2#intro");
    EXPECT_EQ(restored->fileBookmark(), bytesOf(moved));

    // Too long, relative, gone or not UTF-8: ignored, the given address stays.
    const std::string notUTF8 = write("\xff.html", "<p/>");
    Bytes oversized = bytesOf(moved);
    // Padded to one byte over the limit, so the length check is what this bookmark runs into.
    oversized.resize(LocalDocument::maximumBookmarkBytes + 1, '/');
    for (const Bytes& bookmark :
         {oversized, bytesOf("moved/page.html"), bytesOf(folder.file("nothing.html")), bytesOf(notUTF8), Bytes{}}) {
        // After a refused bookmark the document makes a fresh one from the given address and does
        // not keep the bad bytes.
        const auto ignored = open(urlOf(file) + "#a", bookmark);
        EXPECT_EQ(ignored->url(), urlOf(file) + "#a");
        EXPECT_EQ(ignored->fileBookmark(), bytesOf(file));
    }
    EXPECT_FALSE(LocalDocument::makeBookmark(urlOf(folder.file("nothing.html"))));
    EXPECT_FALSE(LocalDocument::makeBookmark("https://example.com/"));

    // A folder that contains the file is kept with a fresh bookmark; one that
    // does not is dropped.
    const auto withFolder = open(urlOf(file), std::nullopt, bytesOf(folder.path()));
    EXPECT_EQ(withFolder->folderURL(), urlOf(folder.path()));
    EXPECT_EQ(withFolder->folderBookmark(), bytesOf(folder.path()));
    // With a folder kept, read access is the folder and no longer the single file.
    EXPECT_EQ(withFolder->readAccessURL(), urlOf(folder.path()));
    // A folder address without a bookmark is enough: the document checks it and makes the bookmark
    // itself.
    const auto fromURL = open(urlOf(file), std::nullopt, std::nullopt, urlOf(folder.file("docs")));
    EXPECT_EQ(fromURL->folderURL(), urlOf(folder.file("docs")));
    EXPECT_EQ(fromURL->folderBookmark(), bytesOf(folder.file("docs")));
    // The bookmark takes precedence over the address. It names "moved", which does not hold
    // docs/page.html, so no folder is kept, and the address is not tried as a second choice
    // although it would have qualified.
    const auto outside = open(urlOf(file), bytesOf(file), bytesOf(folder.file("moved")), urlOf(folder.path()));
    EXPECT_FALSE(outside->folderURL());
    EXPECT_FALSE(outside->folderBookmark());
}

TEST_F(LocalDocumentTest, AllowingAFolderAndFollowingNavigation) {
    const std::string file = write("site/pages/index.html", "<p/>");
    const std::string other = write("other/x.html", "<p/>");
    const auto document = open(urlOf(file));
    int changes = 0;
    document->observe([&] { ++changes; });
    // Taken before any change, to show below that allowing a folder renews it.
    const Uuid revision = document->revision();

    // A refused folder must leave no trace: no notification and no stored folder.
    EXPECT_FALSE(document->allowFolder(urlOf(folder.file("other"))));
    EXPECT_FALSE(document->allowFolder(urlOf(file)));  // a file, not a folder
    EXPECT_FALSE(document->allowFolder(urlOf(folder.file("site/missing"))));
    EXPECT_EQ(changes, 0);
    EXPECT_FALSE(document->folderURL());

    EXPECT_TRUE(document->allowFolder(urlOf(folder.file("site"))));
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(document->folderURL(), urlOf(folder.file("site")));
    EXPECT_EQ(document->folderBookmark(), bytesOf(folder.file("site")));
    EXPECT_NE(document->revision(), revision);
    EXPECT_EQ(document->readAccessURL(), urlOf(folder.file("site")));

    document->followNavigation(urlOf(file) + "#section-2");
    EXPECT_EQ(document->url(), urlOf(file) + "#section-2");
    // The address is kept as navigated to, with its "./", although it is matched to the same file
    // by the resolved path.
    document->followNavigation(urlOf(folder.file("site/pages/./index.html")) + "?x");
    EXPECT_EQ(document->url(), urlOf(folder.file("site/pages/./index.html")) + "?x");
    // Another file outside the folder and a web address are both ignored, so the address stays and
    // the count ends at 3: one for the folder and two for the navigations above.
    document->followNavigation(urlOf(other));
    document->followNavigation("https://example.com/");
    EXPECT_EQ(document->url(), urlOf(folder.file("site/pages/./index.html")) + "?x");
    EXPECT_EQ(changes, 3);
}

TEST_F(LocalDocumentTest, EachOperationNotifiesOnceAndOnlyOnChange) {
    const auto document = open(urlOf(write("a.txt", "one")));
    int changes = 0;
    document->observe([&] { ++changes; });
    document->setActionError(std::string("x"));
    // Setting an equal error again is no change, so observers hear nothing the second time.
    document->setActionError(std::string("x"));
    EXPECT_EQ(changes, 1);
    // A reload renews the revision and clears the error in one change.
    test::writeFile(folder.file("a.txt"), "two");
    document->reload();
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(document->content(), LocalDocument::Content::text("two"));
    EXPECT_FALSE(document->actionError());
    // The file is still readable text, but the document now reports a preview regardless of what
    // classification would say.
    document->showAsPreview();
    EXPECT_EQ(changes, 3);
    EXPECT_EQ(document->content(), LocalDocument::Content::preview());
}

TEST_F(LocalDocumentTest, OpenInApplicationPrefersTheDefaultThenTheChooser) {
    const std::string file = write("report.csv", "a,b\n");
    // The anchor is there to show that it is dropped: the application receives the plain file
    // address.
    const auto document = open(urlOf(file) + "#row");
    const auto window = std::make_shared<StandInWindow>();
    // Carries this program's own id, which is how the document recognises itself and avoids
    // handing the file back to the browser.
    const InstalledApplication self = application("Norvale", thisApplicationID());

    workspace->defaultApp = application("Sheets", "org.example.Sheets.desktop");
    document->openInApplication(window);
    EXPECT_EQ(workspace->opened, std::vector<std::string>{urlOf(file) + " with Sheets"});
    EXPECT_TRUE(workspace->chooserFor.empty());
    // The workspace reports the outcome later through this callback, and a failure becomes the
    // action error shown to the person.
    workspace->openDone(false);
    EXPECT_EQ(document->actionError(), "The application could not open this file.");

    // The default is this browser: the person chooses, and a new attempt
    // clears the last failure.
    workspace->defaultApp = self;
    document->openInApplication(window);
    // The chooser gets a plain path, whereas open gets a file address.
    ASSERT_EQ(workspace->chooserFor, std::vector<std::string>{file});
    workspace->choose(application("Editor", "org.example.Editor.desktop"));
    EXPECT_EQ(workspace->opened.back(), urlOf(file) + " with Editor");
    EXPECT_FALSE(document->actionError());
    workspace->openDone(true);
    EXPECT_FALSE(document->actionError());

    document->openInApplication(window);
    workspace->choose(std::nullopt);  // cancelled
    EXPECT_FALSE(document->actionError());
    document->openInApplication(window);
    // Picking this browser in the chooser is refused like having no application at all, and
    // nothing more is opened: the count stays at the two earlier attempts.
    workspace->choose(self);
    EXPECT_EQ(document->actionError(), kNoOther);
    EXPECT_EQ(workspace->opened.size(), 2u);

    // No window, or one that already shows a sheet: the message, no chooser.
    workspace->defaultApp.reset();
    // Remembered so that the two attempts below can be shown to add no chooser.
    const std::size_t choosers = workspace->chooserFor.size();
    document->setActionError(std::nullopt);
    document->openInApplication(nullptr);
    EXPECT_EQ(document->actionError(), kNoOther);
    // Cleared so that the same message afterwards can only come from the attempt with the busy
    // window.
    document->setActionError(std::nullopt);
    // The returned sheet is held in a variable so that the window stays occupied during the next
    // call.
    const auto busy = window->attachSheet();
    document->openInApplication(window);
    EXPECT_EQ(document->actionError(), kNoOther);
    EXPECT_EQ(workspace->chooserFor.size(), choosers);

    document->revealInFinder();
    EXPECT_EQ(workspace->shown, std::vector<std::string>{urlOf(file)});
}

TEST_F(LocalDocumentTest, FolderPanelAllowsOnlyAFolderThatHoldsThePage) {
    const std::string page = write("root/site/page.html", "<p/>");
    write("root/assets/far.png", "x");
    const auto document = open(urlOf(page) + "#top");
    const auto window = std::make_shared<StandInWindow>();
    bool shown = true;
    int allowed = 0;
    // The first callback is asked when the answer arrives whether the document is still on show;
    // the second runs once a folder has been accepted. Both read local variables, so the test can
    // change the situation between question and answer.
    const auto chooseFolder = [&] {
        document->chooseFolder(
            window, [&] { return shown; }, [&] { ++allowed; });
    };

    chooseFolder();
    ASSERT_EQ(workspace->panels.size(), 1u);
    EXPECT_EQ(workspace->panels[0].choice, LocalDocument::Workspace::Choice::folder);
    // The panel starts in the folder that holds the page, the nearest one that could be accepted.
    EXPECT_EQ(workspace->panels[0].startFolderURL, urlOf(folder.file("root/site")));
    EXPECT_EQ(workspace->panels[0].message,
              "Choose the folder containing this page to load its images, styles and scripts.");

    // A sibling folder is refused in the bar and changes nothing else.
    workspace->choosePanel(urlOf(folder.file("root/assets")));
    EXPECT_EQ(document->actionError(), "Choose a folder that contains this file.");
    EXPECT_FALSE(document->folderURL());
    EXPECT_EQ(allowed, 0);

    // Cancelled, or answered after the tab moved on: nothing happens.
    chooseFolder();
    workspace->choosePanel(std::nullopt);
    chooseFolder();
    // The folder chosen next would be valid. It is ignored because the check is made on the
    // answer, not when the panel was opened.
    shown = false;
    workspace->choosePanel(urlOf(folder.file("root")));
    EXPECT_FALSE(document->folderURL());
    EXPECT_EQ(allowed, 0);

    shown = true;
    // Switched before the panel is opened, because the message is passed along with the request.
    LanguageCenter::shared().setLanguage(AppLanguage::tr);
    chooseFolder();
    EXPECT_EQ(workspace->panels.back().message,
              "Sayfanın görsellerini, stillerini ve betiklerini yüklemek için bulunduğu klasörü seçin.");
    workspace->choosePanel(urlOf(folder.file("root")));
    EXPECT_EQ(allowed, 1);
    EXPECT_EQ(document->folderURL(), urlOf(folder.file("root")));
    EXPECT_FALSE(document->actionError());  // the reload cleared the refusal

    // One panel per window: none while a sheet is up, nor without a window.
    const std::size_t panels = workspace->panels.size();
    {
        const auto busy = window->attachSheet();
        chooseFolder();
    }
    // The empty callbacks do no harm, since without a window no panel opens that could answer.
    document->chooseFolder(nullptr, {}, {});
    EXPECT_EQ(workspace->panels.size(), panels);
}

TEST_F(LocalDocumentTest, FilePanelGivesTheStandardizedFileAddress) {
    write("docs/a.txt", "x");
    // The document's own file is missing, as when a person is asked to choose it again, yet the
    // panel can still start in its folder.
    const auto document = open(urlOf(folder.file("docs/missing.txt")));
    const auto window = std::make_shared<StandInWindow>();
    std::vector<std::string> chosen;
    document->chooseFile(window, [&](const std::string& url) { chosen.push_back(url); });
    ASSERT_EQ(workspace->panels.size(), 1u);
    EXPECT_EQ(workspace->panels[0].choice, LocalDocument::Workspace::Choice::file);
    EXPECT_EQ(workspace->panels[0].startFolderURL, urlOf(folder.file("docs")));
    // The folder "sub" was never created, so the dots have to be removed without relying on it:
    // docs/./sub/../a.txt becomes docs/a.txt.
    workspace->choosePanel(urlOf(folder.file("docs/./sub/../a.txt")));
    EXPECT_EQ(chosen, std::vector<std::string>{urlOf(folder.file("docs/a.txt"))});

    document->chooseFile(window, [&](const std::string& url) { chosen.push_back(url); });
    // A cancelled panel does not call back at all, so the caller never has to handle an empty
    // address.
    workspace->choosePanel(std::nullopt);
    EXPECT_EQ(chosen.size(), 1u);
}

TEST_F(LocalDocumentTest, LateAnswersForAGoneDocumentAreDropped) {
    auto document = open(urlOf(write("a.txt", "x")));
    workspace->defaultApp = application("Editor", "org.example.Editor.desktop");
    document->openInApplication(nullptr);
    // The application's answer comes after the document is destroyed, so the stored callback must
    // not reach into it.
    document.reset();
    workspace->openDone(false);

    document = open(urlOf(write("b.txt", "x")));
    workspace->defaultApp.reset();
    document->openInApplication(std::make_shared<StandInWindow>());
    document.reset();
    // Here the chooser answers too late. Nothing may be opened for a document that is gone, so the
    // one opening recorded is still that of the first half.
    workspace->choose(application("Editor", "org.example.Editor.desktop"));
    EXPECT_EQ(workspace->opened.size(), 1u);
}

// The file manager's ShowItems call, answered by a stand-in on the session bus.
TEST(LocalDocumentWorkspaceTest, ShowInFolderAsksTheFileManager) {
    if (!g_getenv("DBUS_SESSION_BUS_ADDRESS")) GTEST_SKIP() << "no session bus: run through scripts/test-session";
    static const char* const kInterface =
        "<node><interface name='org.freedesktop.FileManager1'><method name='ShowItems'>"
        "<arg type='as' name='uris' direction='in'/><arg type='s' name='startup' direction='in'/>"
        "</method></interface></node>";
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    ASSERT_TRUE(bus);
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kInterface, nullptr);
    // Static because the handler below becomes a plain C function pointer, which cannot capture a
    // local variable.
    static std::vector<std::string> received;
    static const GDBusInterfaceVTable vtable{+[](GDBusConnection*, const char*, const char*, const char*, const char*,
                                                 GVariant* parameters, GDBusMethodInvocation* invocation, gpointer) {
                                                 GVariantIter* uris = nullptr;
                                                 const char* startup = nullptr;
                                                 // The format allocates an iterator for the list,
                                                 // which has to be freed, while "&s" only borrows the
                                                 // string from the parameters.
                                                 g_variant_get(parameters, "(as&s)", &uris, &startup);
                                                 const char* uri = nullptr;
                                                 while (g_variant_iter_next(uris, "&s", &uri)) received.push_back(uri);
                                                 g_variant_iter_free(uris);
                                                 // ShowItems returns no values, but the call still
                                                 // has to be answered so that the caller does not
                                                 // wait for a reply.
                                                 g_dbus_method_invocation_return_value(invocation, nullptr);
                                             },
                                             nullptr,
                                             nullptr,
                                             {}};
    // The object is registered before the name is requested, so that a call sent to the name
    // already finds its handler.
    const guint object = g_dbus_connection_register_object(bus, "/org/freedesktop/FileManager1", node->interfaces[0],
                                                           &vtable, nullptr, nullptr, nullptr);
    ASSERT_NE(object, 0u);
    bool named = false;
    const guint owner = g_bus_own_name_on_connection(
        bus, "org.freedesktop.FileManager1", G_BUS_NAME_OWNER_FLAGS_NONE,
        +[](GDBusConnection*, const char*, gpointer data) { *static_cast<bool*>(data) = true; }, nullptr, &named,
        nullptr);
    // The name is granted by a callback from the main loop, so the loop has to run before the
    // document may ask for it.
    ASSERT_TRUE(test::runMainLoopUntil([&] { return named; }));

    test::TempFolder folder;
    const std::string path = folder.file("shown file.txt");
    test::writeFile(path, "x");
    // No workspace is passed, so the document uses its default one, which makes the real bus call.
    LocalDocument document(urlOf(path), std::nullopt, std::nullopt, std::nullopt);
    document.revealInFinder();
    // The handler runs from this same main loop, so the request is seen only while the loop turns.
    EXPECT_TRUE(test::runMainLoopUntil([&] { return !received.empty(); }));
    // The file name contains a space, so this also checks that the address arrives with its escape
    // intact.
    EXPECT_EQ(received, std::vector<std::string>{urlOf(path)});

    // The name is given up before the object goes, the reverse of the setup, and the node
    // description is released once nothing uses its interface.
    g_bus_unown_name(owner);
    g_dbus_connection_unregister_object(bus, object);
    g_dbus_node_info_unref(node);
    g_object_unref(bus);
}

}  // namespace
