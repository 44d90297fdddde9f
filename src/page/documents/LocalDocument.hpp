#pragma once

// A file from the person's disk shown in a tab instead of a web page: how it
// is shown (a web page in the tab's web view, read-only text, a preview, or a
// notice that it cannot be shown), the folder around it that its page may
// read, the bookmarks that let a restored tab reach the same file and folder
// again, and the document bar's actions.
//
// Addresses are file URLs in their absolute text. A bookmark is the file's or
// folder's absolute path in UTF-8; resolving one checks that it still exists.
// Main thread only; the read of a text file happens in reload().

#include "foundation/Json.hpp"
#include "foundation/Uuid.hpp"
#include "page/InstalledApplication.hpp"
#include "page/sheets/SheetHost.hpp"

#include <sigc++/sigc++.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace norvale {

class LocalDocument {
public:
    struct Content {
        enum class Kind { text, unavailable, webpage, preview };
        Kind kind = Kind::preview;
        std::string value;  // the decoded text, or the message to show

        static Content text(std::string decoded) { return {Kind::text, std::move(decoded)}; }
        static Content unavailable(std::string message) { return {Kind::unavailable, std::move(message)}; }
        static Content webpage() { return {Kind::webpage, {}}; }
        static Content preview() { return {Kind::preview, {}}; }
        friend bool operator==(const Content&, const Content&) = default;
    };

    // The largest file shown as text, and the largest bookmark resolved or kept.
    static constexpr std::int64_t maximumTextBytes = 4'194'304;
    static constexpr std::size_t maximumBookmarkBytes = 65'536;

    // What the document bar's actions ask of the desktop.
    class Workspace {
    public:
        virtual ~Workspace() = default;
        // The desktop's default application for the file's type.
        virtual std::optional<InstalledApplication> defaultApplication(const std::string& path) = 0;
        // Lets the person choose an application for the file in a sheet on the
        // window; `chosen` runs once, with none when the sheet was cancelled.
        virtual void chooseApplication(SheetHost& window, const std::string& path,
                                       std::function<void(std::optional<InstalledApplication>)> chosen) = 0;
        // Opens the file with the application; `done` runs once, on the main
        // thread, with whether it opened.
        virtual void open(const std::string& fileURL, const InstalledApplication& application,
                          std::function<void(bool opened)> done) = 0;
        // Shows the file selected in the file manager.
        virtual void showInFolder(const std::string& fileURL) = 0;
        // An open panel for one file or one folder as a sheet on the window,
        // starting in the folder, with the message as its title; `chosen`
        // runs once, with the chosen item's file URL or none when the panel
        // was cancelled or its window went.
        enum class Choice { file, folder };
        virtual void chooseItem(SheetHost& window, Choice choice, const std::string& startFolderURL,
                                const std::string& message,
                                std::function<void(std::optional<std::string> fileURL)> chosen) = 0;

        // GIO, GTK's application chooser and the file manager over D-Bus.
        static std::shared_ptr<Workspace> system();
    };

    // Made by the tab with the address it opens and the bookmarks and folder
    // it has; runs reload() at once.
    LocalDocument(std::string url, std::optional<Bytes> fileBookmark, std::optional<Bytes> folderBookmark,
                  std::optional<std::string> folderURL, std::shared_ptr<Workspace> workspace = Workspace::system());
    LocalDocument(const LocalDocument&) = delete;
    LocalDocument& operator=(const LocalDocument&) = delete;

    // May carry a fragment and a query (a web page's anchor).
    const std::string& url() const { return url_; }
    const Content& content() const { return content_; }
    const std::optional<Bytes>& fileBookmark() const { return fileBookmark_; }
    const std::optional<Bytes>& folderBookmark() const { return folderBookmark_; }
    // The folder the page may read; always one that contains the file.
    const std::optional<std::string>& folderURL() const { return folderURL_; }
    // Renewed at every reload: a preview is rebuilt when it changes.
    const Uuid& revision() const { return revision_; }
    // The last failure of a document-bar action.
    const std::optional<std::string>& actionError() const { return actionError_; }
    // Every file and folder whose access this document was given.
    const std::vector<std::string>& grants() const { return grants_; }

    // Told once per operation that changed a field.
    sigc::connection observe(sigc::slot<void()> slot) { return changed_.connect(std::move(slot)); }

    // Classifies the file again and sets content.
    void reload();

    // The folder when one is allowed, else the file itself: the root that a
    // web page document may read.
    std::string readAccessURL() const;

    // The web view reports a new address: a new fragment or query of the same
    // file is kept; another file changes nothing.
    void followNavigation(const std::string& address);

    // Whether a local page may follow a link to the address: the document's
    // own file, or anything inside its allowed folder (symbolic links resolved).
    bool covers(const std::string& address) const;

    // Whether the item lies in the folder, compared by path components after
    // resolving symbolic links; a folder is within itself.
    static bool isWithin(const std::string& itemURL, const std::string& folderURL);

    // Allows the page to read a folder that contains the file. False, changing
    // nothing, for a folder that does not contain it or is not a folder.
    bool allowFolder(const std::string& folderURL);

    // The document bar's "Show in Folder".
    void revealInFinder();
    // The document bar's "Open in Application", with the tab's window (or none).
    void openInApplication(const std::shared_ptr<SheetHost>& window);
    void openWithApplication(const InstalledApplication& application);

    // "Allow Folder…": a folder panel on the window, starting in the
    // document's folder. When it ends with a folder and `stillShown` holds
    // (the tab still shows this document), the folder goes to allowFolder:
    // `allowed` runs when it was taken (the tab then loads the page again and
    // saves the grant); a folder that does not hold the file is refused in
    // actionError. Nothing is shown while the window has a sheet.
    void chooseFolder(const std::shared_ptr<SheetHost>& window, std::function<bool()> stillShown,
                      std::function<void()> allowed);
    // "Choose File…": a file panel on the window, starting in the document's
    // folder; `chosen` gets the standardized file URL of the chosen file
    // (while the document lives). Nothing is shown while the window has a sheet.
    void chooseFile(const std::shared_ptr<SheetHost>& window, std::function<void(const std::string& fileURL)> chosen);
    // The panels' texts, which the document's views show as well.
    static std::string chooseFileTitle();
    static std::string allowFolderExplanation();
    // The folder that holds the file, as a file URL.
    std::string folderOfFileURL() const;

    // The web view could not show the file after all: the preview takes over.
    void showAsPreview();
    // A refusal that the tab's folder command words itself.
    void setActionError(std::optional<std::string> message);

    static bool isTextFile(const std::string& path, const std::optional<std::string>& contentType);
    // UTF-16 after its byte-order mark, else UTF-8; none for bytes that do not
    // decode or for a text holding U+0000. A leading U+FEFF is dropped.
    static std::optional<std::string> decodeText(std::string_view bytes);

    // The bookmark of an existing file or folder, none otherwise.
    static std::optional<Bytes> makeBookmark(const std::string& fileURL);
    // The file URL a bookmark names, when that still exists.
    static std::optional<std::string> resolveBookmark(const Bytes& bookmark);

private:
    template <class T>
    void update(T& field, T value) {
        if (field == value) return;
        field = std::move(value);
        dirty_ = true;
    }
    void notifyIfChanged();
    void classify();
    std::string standardizedFileURL() const;

    std::string url_;
    Content content_ = Content::preview();
    std::optional<Bytes> fileBookmark_;
    std::optional<Bytes> folderBookmark_;
    std::optional<std::string> folderURL_;
    Uuid revision_ = Uuid::random();
    std::optional<std::string> actionError_;
    std::vector<std::string> grants_;

    std::shared_ptr<Workspace> workspace_;
    sigc::signal<void()> changed_;
    bool dirty_ = false;
    // Completions hold the document through this, and do nothing once it is gone.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace norvale
