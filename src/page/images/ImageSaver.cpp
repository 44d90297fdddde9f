/*
 * Fetches one image over HTTP or HTTPS and, as a separate step, writes image bytes into a folder.
 * saveImage reads the cookie store and passes the cookies to fetchImage, which builds a request
 * header from the matching ones, judges the answer by its head and reports either the bytes with a
 * file name or an ImageSaveError through the completion. writeImageFile is not called from there;
 * it works synchronously and reports failure by throwing. The head and done handlers of one fetch
 * share an ImageHead, which carries what was learned early to the end.
 */
#include "page/images/ImageSaver.hpp"

#include "foundation/AddressRules.hpp"
#include "foundation/AtomicJSONFile.hpp"
#include "foundation/GObjectHolder.hpp"
#include "foundation/Language.hpp"
#include "foundation/Messages.hpp"
#include "services/AsyncReply.hpp"
#include "services/HTTPFetch.hpp"
#include "services/downloads/DownloadFileNames.hpp"

#include <libsoup/soup.h>
#include <webkit/webkit.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <memory>

namespace norvale {

// text_ is used for unreachable and writeFailed alone, where it holds the cause that is put into
// the message; the other kinds have fixed sentences.
std::string ImageSaveError::description() const {
    switch (kind_) {
    case Kind::unreachable:
        return imageDownloadFailedMessage(text_);
    case Kind::writeFailed:
        return imageSaveFailedMessage(text_);
    case Kind::notAnImage:
        return localizedText("That address did not return an image.", "Bu adres bir görsel döndürmedi.");
    case Kind::tooLarge:
        return localizedText("The image was not saved because it is too large.",
                             "Görsel çok büyük olduğu için kaydedilmedi.");
    case Kind::noFolder:
        return localizedText("The save folder cannot be reached. Choose it again in Settings.",
                             "Kayıt klasörüne erişilemiyor. Ayarlardan yeniden seçin.");
    }
    return {};
}

namespace {

// g_ascii_tolower ignores the locale, so "GIF" becomes "gif" under Turkish rules too, where a
// locale-aware conversion could give a dotless i and miss the extension list.
std::string asciiLower(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = g_ascii_tolower(c);
    return out;
}

// The address's path, percent-decoded (kept as sent when it does not decode).
std::string decodedPath(const WebAddress& url) {
    GMallocHolder<char> decoded(g_uri_unescape_string(url.path().c_str(), nullptr));
    return decoded.get() ? std::string(decoded.get()) : url.path();
}

// Decoding comes before the split, so an escaped slash separates as well: "/a%2Fb.png" gives
// "b.png". A path that ends in a slash gives an empty segment.
std::string lastPathSegment(const WebAddress& url) {
    const std::string path = decodedPath(url);
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string pathExtension(const WebAddress& url) { return asciiLower(splitFileExtension(lastPathSegment(url)).second); }

// The extension a MIME type stands for, when it is an image extension.
std::optional<std::string> extensionForMIMEType(std::string_view mimeType) {
    std::string subtype(mimeType);
    // The part after the last "/" that is not empty.
    while (!subtype.empty() && subtype.back() == '/') subtype.pop_back();
    // For "image/JPEG; q=1" this leaves "JPEG; q=1", the next step "JPEG", and lower-casing and
    // the table below turn that into "jpg".
    if (const auto slash = subtype.rfind('/'); slash != std::string::npos) subtype = subtype.substr(slash + 1);
    if (const auto semicolon = subtype.find(';'); semicolon != std::string::npos) subtype = subtype.substr(0, semicolon);
    subtype = asciiLower(subtype);
    // Types whose subtype is not their file extension.
    if (subtype == "jpeg") subtype = "jpg";
    if (subtype == "svg+xml") subtype = "svg";
    if (subtype == "x-icon" || subtype == "vnd.microsoft.icon") subtype = "ico";
    if (isImageExtension(subtype)) return subtype;
    return std::nullopt;
}

}  // namespace

// The comparison is exact, without a dot and in lower case, so callers run asciiLower first. The
// list decides both which addresses may pass without an image MIME type and which file names keep
// their extension.
bool isImageExtension(std::string_view lowerCaseExtension) {
    static constexpr std::array<std::string_view, 13> extensions{"png",  "jpg",  "jpeg", "gif", "webp", "avif", "heic",
                                                                 "heif", "bmp",  "tiff", "tif", "svg",  "ico"};
    return std::find(extensions.begin(), extensions.end(), lowerCaseExtension) != extensions.end();
}

// Host, path and the Secure flag must all agree; the first mismatch rejects the cookie. The
// const_cast is there because libsoup's getters take a non-const pointer, and the cookie is only
// read.
bool cookieMatchesURL(const WebAddress& url, const SoupCookie* cookie) {
    if (!url.host() || url.host()->empty()) return false;
    auto* c = const_cast<SoupCookie*>(cookie);
    const std::string host = asciiLower(*url.host());
    const char* rawDomain = soup_cookie_get_domain(c);
    const std::string domain = asciiLower(rawDomain ? rawDomain : "");
    if (!domain.empty() && domain.front() == '.') {
        // The leading dot stays in the comparison, so ".example.org" accepts "img.example.org"
        // and, through the test below, "example.org" itself, but not "badexample.org". A domain
        // without the dot must equal the host exactly.
        const bool below = host.size() > domain.size() && host.compare(host.size() - domain.size(), domain.size(), domain) == 0;
        if (host != domain.substr(1) && !below) return false;
    } else if (host != domain) {
        return false;
    }

    const std::string urlPath = decodedPath(url).empty() ? "/" : decodedPath(url);
    const char* rawPath = soup_cookie_get_path(c);
    const std::string cookiePath = rawPath && *rawPath ? rawPath : "/";
    if (urlPath != cookiePath && cookiePath != "/") {
        // The added slash keeps the match on whole path components: a cookie for "/a" fits "/a"
        // and "/a/b" but not "/ab".
        const std::string prefix = cookiePath.back() == '/' ? cookiePath : cookiePath + "/";
        if (urlPath.compare(0, prefix.size(), prefix) != 0) return false;
    }

    if (soup_cookie_get_secure(c) && url.scheme() != "https") return false;
    return true;
}

// The server's suggested name wins over the address's last segment. An image extension already in
// the name is kept; otherwise one is appended from the address, then from the MIME type, then
// "png". A suggested "photo" for "/x/1.webp" becomes "photo.webp", and with no extension in the
// address and "image/jpeg" it becomes "photo.jpg".
std::string imageFileName(const WebAddress& imageURL, std::string_view mimeType,
                          const std::optional<std::string>& suggestedName) {
    const std::string base = suggestedName && !suggestedName->empty()
                                 ? *suggestedName
                                 : splitFileExtension(lastPathSegment(imageURL)).first;
    const std::string name = sanitizedFileName(base);
    if (isImageExtension(asciiLower(splitFileExtension(name).second))) return name;
    if (const std::string own = pathExtension(imageURL); isImageExtension(own)) return name + "." + own;
    return name + "." + extensionForMIMEType(mimeType).value_or("png");
}

namespace {

// Matching cookies keep the order of the list and give text such as "a=1; b=2". When none match
// the result is empty, and fetchImage then adds no Cookie header.
std::string cookieHeader(const WebAddress& url, const std::vector<SoupCookie*>& cookies) {
    std::string header;
    for (SoupCookie* cookie : cookies) {
        if (!cookieMatchesURL(url, cookie)) continue;
        if (!header.empty()) header += "; ";
        header += soup_cookie_get_name(cookie);
        header += "=";
        header += soup_cookie_get_value(cookie);
    }
    return header;
}

}  // namespace

namespace {

// What the head of the answer told about the image, for the body's end.
struct ImageHead {
    std::string mimeType;
    std::optional<std::string> suggestedName;
    // Set just before the head handler returns false, so that the done handler can report the
    // precise reason.
    std::optional<ImageSaveError> refusal;
};

// The timeout flag is tested first, so a timeout is named as such whatever the outcome says. An
// empty error text counts as a cancel, because there would be nothing to show.
ImageSaveError transferError(const HTTPFetch::Result& result) {
    if (result.timedOut)
        return ImageSaveError::unreachable(localizedText("The request timed out.", "İstek zaman aşımına uğradı."));
    if (result.outcome == HTTPFetch::Outcome::cancelled || result.error.empty())
        return ImageSaveError::unreachable(localizedText("The transfer was cancelled.", "Aktarım iptal edildi."));
    return ImageSaveError::unreachable(result.error);
}

}  // namespace

void fetchImage(const ImageRequest& request, const std::vector<SoupCookie*>& storeCookies, GCancellable* cancellable,
                std::function<void(ImageFetchOutcome)> completion) {
    if (request.imageURL.scheme() != "http" && request.imageURL.scheme() != "https") {
        // Deferred so that the completion does not run inside this call, before the caller has
        // finished its own setup.
        runLaterOnMainThread([completion = std::move(completion)] {
            completion({std::nullopt, ImageSaveError::unreachable(AddressError::invalid().description())});
        });
        return;
    }
    HTTPFetch::Rules rules;
    // No session is given: the fetch has one of its own, without cookie jar,
    // cache or stored credentials, and nothing of it outlives the fetch.
    rules.userAgent = request.userAgent;
    // This limit also covers a body whose length was not declared, which the check in the head
    // handler cannot judge.
    rules.mostBytes = static_cast<std::size_t>(largestImageBytes);
    rules.idleDeadline = imageFetchTimeout;
    rules.totalDeadline = imageFetchTimeout;
    rules.mostRedirects = imageMostRedirects;
    rules.readSize = 65536;
    rules.caller = cancellable;
    HTTPHeaders headers{{"Accept", imageAcceptHeader}};
    if (request.pageURL) headers.emplace_back("Referer", request.pageURL->text());

    auto head = std::make_shared<ImageHead>();
    HTTPFetch::Handlers handlers;
    // The hand-made Cookie header belongs to the image's own origin only:
    // once a redirect has left it, no later request carries it, also not one
    // that another origin sends back.
    handlers.beforeHop = [cookies = cookieHeader(request.imageURL, storeCookies)](
                             const HTTPFetch::Hop& hop, HTTPHeaders& headers, std::function<void()> send) {
        // Removing the old header on each hop prevents a duplicate on the first origin and a
        // leftover on another one.
        std::erase_if(headers, [](const auto& header) { return header.first == "Cookie"; });
        if (hop.onFirstOrigin && !cookies.empty()) headers.emplace_back("Cookie", cookies);
        send();
    };
    handlers.head = [head, imageURL = request.imageURL](SoupMessage* message) {
        const unsigned status = soup_message_get_status(message);
        if (status < 200 || status > 299) {
            head->refusal = ImageSaveError::unreachable("HTTP " + std::to_string(status));
            return false;
        }
        SoupMessageHeaders* response = soup_message_get_response_headers(message);
        // Only a declared length can be compared here, and stopping now spares the transfer. A
        // body of exactly largestImageBytes is still accepted.
        if (soup_message_headers_get_encoding(response) == SOUP_ENCODING_CONTENT_LENGTH &&
            soup_message_headers_get_content_length(response) > largestImageBytes) {
            head->refusal = ImageSaveError::tooLarge();
            return false;
        }
        const char* type = soup_message_headers_get_content_type(response, nullptr);
        head->mimeType = asciiLower(type ? type : "");
        // Some servers label images with a generic type, so "application/octet-stream" passes for
        // "/cat.png" but not for "/cat". A missing type is treated as empty and depends on the
        // address in the same way.
        if (head->mimeType.rfind("image/", 0) != 0 && !isImageExtension(pathExtension(imageURL))) {
            head->refusal = ImageSaveError::notAnImage();
            return false;
        }
        GHashTable* params = nullptr;
        if (soup_message_headers_get_content_disposition(response, nullptr, &params)) {
            // The name belongs to the table, so it is copied into suggestedName before the table
            // is destroyed.
            if (const auto* name = static_cast<const char*>(g_hash_table_lookup(params, "filename")))
                head->suggestedName = name;
            g_hash_table_destroy(params);
        }
        return true;
    };
    handlers.done = [head, imageURL = request.imageURL,
                     completion = std::move(completion)](HTTPFetch::Result result) {
        switch (result.outcome) {
        case HTTPFetch::Outcome::body: {
            // The name comes from the address that was asked for, also when a redirect led
            // elsewhere.
            FetchedImage image{std::move(result.body), imageFileName(imageURL, head->mimeType, head->suggestedName)};
            return completion({std::move(image), std::nullopt});
        }
        case HTTPFetch::Outcome::refused:
            // A refusal without a recorded reason falls back to the transfer's own error.
            return completion({std::nullopt, head->refusal.value_or(transferError(result))});
        case HTTPFetch::Outcome::tooLarge:
            return completion({std::nullopt, ImageSaveError::tooLarge()});
        case HTTPFetch::Outcome::cancelled:
        case HTTPFetch::Outcome::failed:
            return completion({std::nullopt, transferError(result)});
        }
    };
    HTTPFetch::start(request.imageURL.text(), std::move(headers), std::move(rules), std::move(handlers));
}

// Without a cookie store the fetch starts at once. Otherwise it starts from the store's reply, so
// the request is copied and the cancellable retained until then; cancelling during the cookie
// lookup therefore still reaches the fetch.
void saveImage(const ImageRequest& request, WebKitCookieManager* cookieStore, GCancellable* cancellable,
               std::function<void(ImageFetchOutcome)> completion) {
    if (!cookieStore) return fetchImage(request, {}, cancellable, std::move(completion));
    auto caller = GObjectHolder<GCancellable>::retain(cancellable);
    auto [callback, data] = asyncReply([request, caller, completion = std::move(completion)](
                                           GObject* source, GAsyncResult* result) mutable {
        GErrorHolder error;
        GList* list = webkit_cookie_manager_get_all_cookies_finish(WEBKIT_COOKIE_MANAGER(source), result, error.out());
        std::vector<SoupCookie*> cookies;
        for (GList* l = list; l; l = l->next) cookies.push_back(static_cast<SoupCookie*>(l->data));
        // A store that cannot be read leaves the request without cookies,
        // as a page whose cookies were cleared would be.
        fetchImage(request, cookies, caller.get(), std::move(completion));
        // The vector above only borrows these cookies, so the list may be freed only after
        // fetchImage has built its header.
        g_list_free_full(list, reinterpret_cast<GDestroyNotify>(soup_cookie_free));
    });
    webkit_cookie_manager_get_all_cookies(cookieStore, cancellable, callback, data);
}

// Returns the path the file finally got, which differs from fileName when that name was taken, and
// throws ImageSaveError on failure. Empty bytes make an empty file. The temporary file sits in the
// target folder itself, so the final move stays within one directory.
std::string writeImageFile(const std::string& folder, const std::string& fileName, const Bytes& bytes) {
    const auto failure = [](int error) { return ImageSaveError::writeFailed(g_strerror(error)); };
    // Written under a hidden name first and then moved to a free name, so
    // the file appears whole and never takes the place of another.
    std::string temporary = folder + "/.norvale-image-XXXXXX";
    // The call replaces the X's in place, so it needs the writable buffer, and temporary
    // afterwards holds the real name used by the move and the unlinks.
    const int fd = g_mkstemp_full(temporary.data(), O_WRONLY | O_CLOEXEC, 0644);
    if (fd < 0) throw failure(errno);
    std::size_t written = 0;
    while (written < bytes.size()) {
        // A write may take only part: if 65536 of 100000 bytes go through, the next round writes
        // the remaining 34464 from that offset.
        const ssize_t n = write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // errno is saved before close and unlink can overwrite it. A write that returns 0 sets
            // no errno, so EIO stands in.
            const int error = n < 0 ? errno : EIO;
            close(fd);
            unlink(temporary.c_str());
            throw failure(error);
        }
        written += static_cast<std::size_t>(n);
    }
    if (fsync(fd) != 0 || close(fd) != 0) {
        const int error = errno;
        unlink(temporary.c_str());
        throw failure(error);
    }
    // Another writer may take the free name between the look and the move:
    // then the next free one is tried.
    for (int attempt = 0; attempt < 8; ++attempt) {
        // The free name is looked up again in each round, since a name that just failed with
        // EEXIST is now taken. Another error would not be cured by a new name and ends the
        // attempts.
        const std::string destination = uniqueFileURL(folder, fileName);
        const int error = moveFileWithoutReplacing(temporary, destination);
        if (error == 0) return destination;
        if (error != EEXIST) {
            unlink(temporary.c_str());
            throw failure(error);
        }
    }
    // After eight lost races the temporary file is removed and the last cause, EEXIST, is
    // reported.
    unlink(temporary.c_str());
    throw failure(EEXIST);
}

}  // namespace norvale
