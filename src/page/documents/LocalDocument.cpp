#include "page/documents/LocalDocument.hpp"

#include "foundation/GObjectHolder.hpp"
#include "foundation/Language.hpp"
#include "page/PageAddress.hpp"
#include "page/documents/LocalPaths.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gio/gio.h>
#include <glib.h>

#include <algorithm>
#include <array>
#include <cerrno>

namespace norvale {

using localpaths::components;
using localpaths::fileURLOf;
using localpaths::resolvedPath;
using localpaths::standardizedPath;

namespace {

std::string missingFileMessage() {
    return localizedText("This file is missing or access is unavailable. Choose the file again to grant access.",
                         "Dosya bulunamadı veya erişim izni yok. Erişim vermek için dosyayı yeniden seçin.");
}

std::string noOtherApplicationMessage() {
    return localizedText(
        "No other application is registered for this file. Use your file manager's Open With menu to choose one.",
        "Bu dosya için başka bir uygulama kayıtlı değil. Birini seçmek için dosya yöneticinizin Birlikte Aç menüsünü "
        "kullanın.");
}

std::string lowercasedExtension(const std::string& path) {
    const std::string name = path.substr(path.rfind('/') + 1);
    const auto dot = name.rfind('.');
    // A leading dot starts a hidden file's name, not an extension.
    if (dot == std::string::npos || dot == 0) return {};
    std::string extension = name.substr(dot + 1);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return g_ascii_tolower(c); });
    return extension;
}

std::optional<std::string> contentTypeOf(const std::string& path) {
    auto file = GObjectHolder<GFile>::adopt(g_file_new_for_path(path.c_str()));
    auto info = GObjectHolder<GFileInfo>::adopt(g_file_query_info(file.get(), G_FILE_ATTRIBUTE_STANDARD_CONTENT_TYPE,
                                                                  G_FILE_QUERY_INFO_NONE, nullptr, nullptr));
    if (info) {
        if (const char* type = g_file_info_get_content_type(info.get()); type && *type) return std::string(type);
    }
    // The type the name alone gives.
    GMallocHolder<char> guessed(g_content_type_guess(path.c_str(), nullptr, 0, nullptr));
    if (guessed.get() && *guessed.get()) return std::string(guessed.get());
    return std::nullopt;
}

// Reads at most `limit` bytes; none when the file cannot be opened or read.
std::optional<std::string> readPrefix(const std::string& path, std::size_t limit) {
    // Non-blocking, so that a file swapped for a pipe since it was classified
    // cannot stall the main thread.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return std::nullopt;
    std::optional<std::string> bytes;
    struct stat st;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        std::string data;
        data.resize(limit);
        std::size_t filled = 0;
        bool failed = false;
        while (filled < limit) {
            const ssize_t n = read(fd, data.data() + filled, limit - filled);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                failed = true;
                break;
            }
            if (n == 0) break;
            filled += static_cast<std::size_t>(n);
        }
        if (!failed) {
            data.resize(filled);
            bytes = std::move(data);
        }
    }
    close(fd);
    return bytes;
}

void appendUTF8(std::string& out, gunichar c) {
    char buffer[6];
    out.append(buffer, g_unichar_to_utf8(c, buffer));
}

std::optional<std::string> decodeUTF16(std::string_view bytes, bool bigEndian) {
    if (bytes.size() % 2 != 0) return std::nullopt;
    std::string out;
    out.reserve(bytes.size());
    const auto unit = [&](std::size_t i) -> std::uint16_t {
        const auto a = static_cast<unsigned char>(bytes[i]);
        const auto b = static_cast<unsigned char>(bytes[i + 1]);
        return bigEndian ? static_cast<std::uint16_t>(a << 8 | b) : static_cast<std::uint16_t>(b << 8 | a);
    };
    for (std::size_t i = 0; i < bytes.size(); i += 2) {
        const std::uint16_t u = unit(i);
        if (u >= 0xD800 && u <= 0xDBFF) {
            if (i + 3 >= bytes.size()) return std::nullopt;
            const std::uint16_t low = unit(i + 2);
            if (low < 0xDC00 || low > 0xDFFF) return std::nullopt;
            appendUTF8(out, 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
            i += 2;
        } else if (u >= 0xDC00 && u <= 0xDFFF) {
            return std::nullopt;
        } else {
            appendUTF8(out, u);
        }
    }
    return out;
}

constexpr std::array<std::string_view, 38> textFileExtensions{
    "txt", "text", "md",  "markdown", "json", "jsonl", "xml", "csv", "tsv", "log",   "yaml", "yml", "toml",
    "ini", "conf", "css", "js",       "mjs",  "cjs",   "ts",  "tsx", "jsx", "swift", "py",   "rb",  "sh",
    "zsh", "bash", "sql", "c",        "h",    "cpp",   "hpp", "rs",  "go",  "java",  "kt",   "env",
};
constexpr std::array<std::string_view, 5> textFileNames{"Dockerfile", "Makefile", "LICENSE", "README", ".gitignore"};

}  // namespace

// Bookmarks

std::optional<Bytes> LocalDocument::makeBookmark(const std::string& fileURL) {
    const auto path = pageaddress::filePathOf(fileURL);
    if (!path) return std::nullopt;
    const std::string standardized = standardizedPath(*path);
    if (!g_utf8_validate(standardized.data(), static_cast<gssize>(standardized.size()), nullptr)) return std::nullopt;
    struct stat st;
    if (stat(standardized.c_str(), &st) != 0) return std::nullopt;
    return Bytes(standardized.begin(), standardized.end());
}

std::optional<std::string> LocalDocument::resolveBookmark(const Bytes& bookmark) {
    if (bookmark.empty() || bookmark.size() > maximumBookmarkBytes) return std::nullopt;
    const std::string path(bookmark.begin(), bookmark.end());
    // g_utf8_validate with a length also refuses an embedded NUL.
    if (path.front() != '/' || !g_utf8_validate(path.data(), static_cast<gssize>(path.size()), nullptr))
        return std::nullopt;
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return std::nullopt;
    std::string url = fileURLOf(standardizedPath(path));
    if (url.empty()) return std::nullopt;
    return url;
}

// Life

LocalDocument::LocalDocument(std::string url, std::optional<Bytes> fileBookmark, std::optional<Bytes> folderBookmark,
                             std::optional<std::string> folderURL, std::shared_ptr<Workspace> workspace)
    : url_(std::move(url)), workspace_(std::move(workspace)) {
    const std::string givenURL = url_;
    std::string accessURL = givenURL;

    if (fileBookmark && fileBookmark->size() <= maximumBookmarkBytes) {
        const auto resolved = resolveBookmark(*fileBookmark);
        if (resolved && pageaddress::isLocalFileAddress(*resolved)) {
            accessURL = *resolved;
            // The file may have moved: the bookmark's place, with the anchor
            // and query the tab asked for.
            url_ = *resolved;
            if (auto joined = pageaddress::withQueryAndFragmentOf(*resolved, givenURL)) url_ = std::move(*joined);
            fileBookmark_ = fileBookmark;
        }
    }
    grants_.push_back(accessURL);

    std::optional<std::string> folderCandidate;
    if (folderBookmark && folderBookmark->size() <= maximumBookmarkBytes)
        folderCandidate = resolveBookmark(*folderBookmark);
    if (!folderCandidate) folderCandidate = folderURL;
    if (folderCandidate && isWithin(url_, *folderCandidate)) {
        grants_.push_back(*folderCandidate);
        folderURL_ = folderCandidate;
        auto made = makeBookmark(*folderCandidate);
        if (made && made->size() <= maximumBookmarkBytes)
            folderBookmark_ = std::move(made);
        else if (folderBookmark && folderBookmark->size() <= maximumBookmarkBytes)
            folderBookmark_ = folderBookmark;
    }

    if (auto made = makeBookmark(accessURL); made && made->size() <= maximumBookmarkBytes)
        fileBookmark_ = std::move(made);

    reload();
}

void LocalDocument::notifyIfChanged() {
    if (!dirty_) return;
    dirty_ = false;
    changed_.emit();
}

std::string LocalDocument::standardizedFileURL() const {
    const auto path = pageaddress::filePathOf(url_);
    return path ? fileURLOf(standardizedPath(*path)) : std::string();
}

// Classification

void LocalDocument::reload() {
    update(actionError_, std::optional<std::string>());
    update(revision_, Uuid::random());
    classify();
    notifyIfChanged();
}

void LocalDocument::classify() {
    const auto address = pageaddress::filePathOf(url_);
    const std::string path = address ? standardizedPath(*address) : std::string();
    struct stat st;
    if (path.empty() || stat(path.c_str(), &st) != 0)
        return update(content_, Content::unavailable(missingFileMessage()));
    // Linux has no packages (folders shown as one file): a folder is a folder.
    if (!S_ISREG(st.st_mode))
        return update(content_,
                      Content::unavailable(localizedText("Choose a file to open.", "Açmak için bir dosya seçin.")));
    if (access(path.c_str(), R_OK) != 0) return update(content_, Content::unavailable(missingFileMessage()));

    const auto type = contentTypeOf(path);
    const std::string extension = lowercasedExtension(path);
    if (extension == "html" || extension == "htm" || extension == "xhtml" ||
        (type && g_content_type_is_a(type->c_str(), "text/html")))
        return update(content_, Content::webpage());

    if (isTextFile(path, type)) {
        if (st.st_size > maximumTextBytes) return update(content_, Content::preview());
        const auto bytes = readPrefix(path, static_cast<std::size_t>(maximumTextBytes) + 1);
        if (!bytes) return update(content_, Content::unavailable(missingFileMessage()));
        if (bytes->size() > static_cast<std::size_t>(maximumTextBytes)) return update(content_, Content::preview());
        auto text = decodeText(*bytes);
        return update(content_, text ? Content::text(std::move(*text)) : Content::preview());
    }
    update(content_, Content::preview());
}

bool LocalDocument::isTextFile(const std::string& path, const std::optional<std::string>& contentType) {
    const std::string extension = lowercasedExtension(path);
    if (extension == "rtf" || extension == "rtfd") return false;
    // Source code types are kinds of plain text in the shared MIME database.
    // Images written as text (SVG) stay images, shown by the preview.
    if (contentType && g_content_type_is_a(contentType->c_str(), "text/plain") &&
        !g_content_type_is_a(contentType->c_str(), "image/*"))
        return true;
    if (std::find(textFileExtensions.begin(), textFileExtensions.end(), extension) != textFileExtensions.end())
        return true;
    const std::string name = path.substr(path.rfind('/') + 1);
    return std::find(textFileNames.begin(), textFileNames.end(), name) != textFileNames.end();
}

std::optional<std::string> LocalDocument::decodeText(std::string_view bytes) {
    std::optional<std::string> text;
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
        static_cast<unsigned char>(bytes[1]) == 0xFE)
        text = decodeUTF16(bytes.substr(2), false);
    else if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFE &&
             static_cast<unsigned char>(bytes[1]) == 0xFF)
        text = decodeUTF16(bytes.substr(2), true);
    else if (g_utf8_validate(bytes.data(), static_cast<gssize>(bytes.size()), nullptr))
        text = std::string(bytes);
    // The check above with a length stops at a NUL byte, so a UTF-8 text
    // holding one is already refused; a decoded UTF-16 one is refused here.
    if (!text || text->find('\0') != std::string::npos) return std::nullopt;
    if (text->rfind("\xEF\xBB\xBF", 0) == 0) text->erase(0, 3);
    return text;
}

// Addresses

std::string LocalDocument::readAccessURL() const { return folderURL_ ? *folderURL_ : standardizedFileURL(); }

void LocalDocument::followNavigation(const std::string& address) {
    const auto path = pageaddress::filePathOf(address);
    const std::string current = standardizedFileURL();
    if (!path || current.empty() || fileURLOf(standardizedPath(*path)) != current) return;
    update(url_, address);
    notifyIfChanged();
}

bool LocalDocument::covers(const std::string& address) const {
    if (!pageaddress::isLocalFileAddress(address)) return false;
    if (folderURL_) return isWithin(address, *folderURL_);
    const auto path = pageaddress::filePathOf(address);
    const auto own = pageaddress::filePathOf(url_);
    return path && own && resolvedPath(*path) == resolvedPath(*own);
}

bool LocalDocument::isWithin(const std::string& itemURL, const std::string& folderURL) {
    if (!pageaddress::isLocalFileAddress(itemURL) || !pageaddress::isLocalFileAddress(folderURL)) return false;
    const auto item = pageaddress::filePathOf(itemURL);
    const auto folder = pageaddress::filePathOf(folderURL);
    if (!item || !folder) return false;
    const auto itemParts = components(resolvedPath(*item));
    const auto folderParts = components(resolvedPath(*folder));
    return itemParts.size() >= folderParts.size() &&
           std::equal(folderParts.begin(), folderParts.end(), itemParts.begin());
}

bool LocalDocument::allowFolder(const std::string& folderURL) {
    if (!isWithin(url_, folderURL)) return false;
    const auto path = pageaddress::filePathOf(folderURL);
    struct stat st;
    if (!path || stat(path->c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    grants_.push_back(folderURL);
    update(folderURL_, std::optional<std::string>(folderURL));
    auto made = makeBookmark(folderURL);
    if (made && made->size() > maximumBookmarkBytes) made.reset();
    update(folderBookmark_, std::move(made));
    // reload() notifies for all of it.
    reload();
    return true;
}

// Document bar actions

void LocalDocument::revealInFinder() {
    if (workspace_) workspace_->showInFolder(standardizedFileURL());
}

void LocalDocument::openInApplication(const std::shared_ptr<SheetHost>& window) {
    const auto address = pageaddress::filePathOf(url_);
    const std::string path = address ? standardizedPath(*address) : std::string();
    if (workspace_) {
        if (auto application = workspace_->defaultApplication(path); application && !isThisApplication(*application))
            return openWithApplication(*application);
    }
    if (workspace_ && window && !window->hasAttachedSheet()) {
        const std::weak_ptr<bool> alive = alive_;
        workspace_->chooseApplication(*window, path, [this, alive](std::optional<InstalledApplication> chosen) {
            if (!alive.lock() || !chosen) return;
            if (isThisApplication(*chosen)) {
                update(actionError_, std::optional<std::string>(noOtherApplicationMessage()));
                return notifyIfChanged();
            }
            openWithApplication(*chosen);
        });
        return;
    }
    update(actionError_, std::optional<std::string>(noOtherApplicationMessage()));
    notifyIfChanged();
}

void LocalDocument::openWithApplication(const InstalledApplication& application) {
    update(actionError_, std::optional<std::string>());
    notifyIfChanged();
    if (!workspace_) return;
    const std::weak_ptr<bool> alive = alive_;
    workspace_->open(standardizedFileURL(), application, [this, alive](bool opened) {
        if (opened || !alive.lock()) return;
        update(actionError_, std::optional<std::string>(localizedText("The application could not open this file.",
                                                                      "Uygulama bu dosyayı açamadı.")));
        notifyIfChanged();
    });
}

std::string LocalDocument::chooseFileTitle() { return localizedText("Choose File…", "Dosya Seç…"); }

std::string LocalDocument::allowFolderExplanation() {
    return localizedText("Choose the folder containing this page to load its images, styles and scripts.",
                         "Sayfanın görsellerini, stillerini ve betiklerini yüklemek için bulunduğu klasörü seçin.");
}

std::string LocalDocument::folderOfFileURL() const {
    const auto path = pageaddress::filePathOf(url_);
    if (!path) return {};
    auto parts = components(standardizedPath(*path));
    if (!parts.empty()) parts.pop_back();
    return fileURLOf(localpaths::joined(parts));
}

void LocalDocument::chooseFolder(const std::shared_ptr<SheetHost>& window, std::function<bool()> stillShown,
                                 std::function<void()> allowed) {
    if (!workspace_ || !window || window->hasAttachedSheet()) return;
    const std::weak_ptr<bool> alive = alive_;
    workspace_->chooseItem(*window, Workspace::Choice::folder, folderOfFileURL(), allowFolderExplanation(),
                           [this, alive, stillShown = std::move(stillShown),
                            allowed = std::move(allowed)](std::optional<std::string> folder) {
                               if (!alive.lock() || !folder || (stillShown && !stillShown())) return;
                               if (allowFolder(*folder)) {
                                   if (allowed) allowed();
                                   return;
                               }
                               setActionError(localizedText("Choose a folder that contains this file.",
                                                            "Bu dosyayı içeren bir klasör seçin."));
                           });
}

void LocalDocument::chooseFile(const std::shared_ptr<SheetHost>& window,
                               std::function<void(const std::string& fileURL)> chosen) {
    if (!workspace_ || !window || window->hasAttachedSheet()) return;
    const std::weak_ptr<bool> alive = alive_;
    workspace_->chooseItem(*window, Workspace::Choice::file, folderOfFileURL(), chooseFileTitle(),
                           [alive, chosen = std::move(chosen)](std::optional<std::string> file) {
                               if (!alive.lock() || !file) return;
                               const auto path = pageaddress::filePathOf(*file);
                               const std::string url = path ? fileURLOf(standardizedPath(*path)) : std::string();
                               if (!url.empty() && chosen) chosen(url);
                           });
}

void LocalDocument::showAsPreview() {
    update(content_, Content::preview());
    update(revision_, Uuid::random());
    notifyIfChanged();
}

void LocalDocument::setActionError(std::optional<std::string> message) {
    update(actionError_, std::move(message));
    notifyIfChanged();
}

}  // namespace norvale
