#include "page/images/ImageSaver.hpp"

#include "foundation/AddressRules.hpp"
#include "foundation/AtomicJSONFile.hpp"
#include "foundation/GObjectHolder.hpp"
#include "foundation/Language.hpp"
#include "foundation/Messages.hpp"
#include "services/AsyncReply.hpp"
#include "services/HTTPResponseReading.hpp"
#include "services/TransferCancellation.hpp"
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

bool isImageExtension(std::string_view lowerCaseExtension) {
    static constexpr std::array<std::string_view, 13> extensions{"png",  "jpg",  "jpeg", "gif", "webp", "avif", "heic",
                                                                 "heif", "bmp",  "tiff", "tif", "svg",  "ico"};
    return std::find(extensions.begin(), extensions.end(), lowerCaseExtension) != extensions.end();
}

bool cookieMatchesURL(const WebAddress& url, const SoupCookie* cookie) {
    if (!url.host() || url.host()->empty()) return false;
    auto* c = const_cast<SoupCookie*>(cookie);
    const std::string host = asciiLower(*url.host());
    const char* rawDomain = soup_cookie_get_domain(c);
    const std::string domain = asciiLower(rawDomain ? rawDomain : "");
    if (!domain.empty() && domain.front() == '.') {
        const bool below = host.size() > domain.size() && host.compare(host.size() - domain.size(), domain.size(), domain) == 0;
        if (host != domain.substr(1) && !below) return false;
    } else if (host != domain) {
        return false;
    }

    const std::string urlPath = decodedPath(url).empty() ? "/" : decodedPath(url);
    const char* rawPath = soup_cookie_get_path(c);
    const std::string cookiePath = rawPath && *rawPath ? rawPath : "/";
    if (urlPath != cookiePath && cookiePath != "/") {
        const std::string prefix = cookiePath.back() == '/' ? cookiePath : cookiePath + "/";
        if (urlPath.compare(0, prefix.size(), prefix) != 0) return false;
    }

    if (soup_cookie_get_secure(c) && url.scheme() != "https") return false;
    return true;
}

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

constexpr gsize readSize = 65536;

bool isFollowedRedirect(unsigned status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

bool sameOrigin(const WebAddress& a, const WebAddress& b) {
    const auto port = [](const WebAddress& url) { return url.port().value_or(url.scheme() == "https" ? 443 : 80); };
    return a.scheme() == b.scheme() && asciiLower(a.host().value_or("")) == asciiLower(b.host().value_or("")) &&
           port(a) == port(b);
}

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

// One fetch, from the first request to the last byte. It keeps itself alive
// through the callbacks of its pending operations; once finished, every late
// callback returns at once.
class ImageTransfer : public std::enable_shared_from_this<ImageTransfer> {
public:
    ImageTransfer(ImageRequest request, std::string cookies, GCancellable* caller,
                  std::function<void(ImageFetchOutcome)> completion)
        : request_(std::move(request)),
          cookies_(std::move(cookies)),
          cancellation_(caller, imageFetchTimeout * 1000),
          completion_(std::move(completion)) {}

    void start() {
        if (request_.imageURL.scheme() != "http" && request_.imageURL.scheme() != "https") {
            return fail(ImageSaveError::unreachable(AddressError::invalid().description()));
        }
        // A fresh session: no cookie jar, cache or stored credentials, and
        // nothing of it outlives the fetch.
        session_ = GObjectHolder<SoupSession>::adopt(soup_session_new_with_options("timeout", imageFetchTimeout, nullptr));
        if (request_.userAgent) soup_session_set_user_agent(session_.get(), request_.userAgent->c_str());
        send(request_.imageURL);
    }

private:
    void send(const WebAddress& address) {
        auto message = GObjectHolder<SoupMessage>::adopt(soup_message_new("GET", address.text().c_str()));
        if (!message) return fail(ImageSaveError::unreachable(AddressError::invalid().description()));
        soup_message_add_flags(message.get(), SOUP_MESSAGE_NO_REDIRECT);
        SoupMessageHeaders* headers = soup_message_get_request_headers(message.get());
        soup_message_headers_replace(headers, "Accept", imageAcceptHeader);
        if (request_.pageURL) soup_message_headers_replace(headers, "Referer", request_.pageURL->text().c_str());
        // The hand-made Cookie header belongs to the image's own origin only:
        // once a redirect has left it, no later request carries it, also not
        // one that another origin sends back.
        if (!sameOrigin(address, request_.imageURL)) cookies_.clear();
        if (!cookies_.empty())
            soup_message_headers_replace(headers, "Cookie", cookies_.c_str());
        g_signal_connect(message.get(), "authenticate",
                         G_CALLBACK(+[](SoupMessage*, SoupAuth* auth, gboolean, gpointer) -> gboolean {
                             soup_auth_cancel(auth);
                             return TRUE;
                         }),
                         nullptr);
        message_ = message;
        auto [callback, data] = asyncReply([self = shared_from_this(), message](GObject* source, GAsyncResult* result) {
            GErrorHolder error;
            auto stream =
                GObjectHolder<GInputStream>::adopt(soup_session_send_finish(SOUP_SESSION(source), result, error.out()));
            if (self->finished_) return;
            self->onResponse(message.get(), std::move(stream), error.get());
        });
        soup_session_send_async(session_.get(), message.get(), G_PRIORITY_DEFAULT, cancellation_.get(), callback, data);
    }

    void onResponse(SoupMessage* message, GObjectHolder<GInputStream> stream, const GError* error) {
        if (!stream) return failWithError(error);
        const unsigned status = soup_message_get_status(message);
        SoupMessageHeaders* response = soup_message_get_response_headers(message);
        if (isFollowedRedirect(status) && redirects_ < imageMostRedirects) {
            if (const auto location = redirectLocation(message)) {
                if (const auto target = WebAddress::parse(*location)) {
                    ++redirects_;
                    g_input_stream_close_async(stream.get(), G_PRIORITY_DEFAULT, nullptr, nullptr, nullptr);
                    return send(*target);
                }
            }
        }
        if (status < 200 || status > 299) return fail(ImageSaveError::unreachable("HTTP " + std::to_string(status)));
        if (soup_message_headers_get_encoding(response) == SOUP_ENCODING_CONTENT_LENGTH) {
            const goffset declared = soup_message_headers_get_content_length(response);
            if (declared > largestImageBytes) return fail(ImageSaveError::tooLarge());
            if (declared > 0) body_.reserve(static_cast<std::size_t>(declared));
        }
        const char* type = soup_message_headers_get_content_type(response, nullptr);
        mimeType_ = asciiLower(type ? type : "");
        if (mimeType_.rfind("image/", 0) != 0 && !isImageExtension(pathExtension(request_.imageURL)))
            return fail(ImageSaveError::notAnImage());
        GHashTable* params = nullptr;
        if (soup_message_headers_get_content_disposition(response, nullptr, &params)) {
            if (const auto* name = static_cast<const char*>(g_hash_table_lookup(params, "filename")))
                suggestedName_ = name;
            g_hash_table_destroy(params);
        }
        stream_ = std::move(stream);
        readMore();
    }

    void readMore() {
        readNextPiece(stream_.get(), readSize, G_PRIORITY_DEFAULT, cancellation_.get(),
                      [self = shared_from_this()](GBytes* chunk, const GError* error) {
                          if (!self->finished_) self->onChunk(chunk, error);
                      });
    }

    void onChunk(GBytes* chunk, const GError* error) {
        if (!chunk) return failWithError(error);
        switch (appendBodyPiece(body_, chunk, static_cast<std::size_t>(largestImageBytes))) {
            case BodyPiece::tooLarge:
                return fail(ImageSaveError::tooLarge());
            case BodyPiece::appended:
                return readMore();
            case BodyPiece::ended:
                break;
        }
        if (cancellation_.callerCancelled()) return failWithError(nullptr);
        FetchedImage image{std::move(body_), imageFileName(request_.imageURL, mimeType_, suggestedName_)};
        finish({std::move(image), std::nullopt});
    }

    void failWithError(const GError* error) {
        if (cancellation_.timedOut())
            return fail(ImageSaveError::unreachable(localizedText("The request timed out.", "İstek zaman aşımına uğradı.")));
        if (!error || g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED))
            return fail(ImageSaveError::unreachable(localizedText("The transfer was cancelled.", "Aktarım iptal edildi.")));
        fail(ImageSaveError::unreachable(error->message ? error->message : ""));
    }

    void fail(ImageSaveError error) { finish({std::nullopt, std::move(error)}); }

    void finish(ImageFetchOutcome outcome) {
        if (finished_) return;
        finished_ = true;
        cancellation_.stop();
        if (session_) soup_session_abort(session_.get());
        stream_.reset();
        body_ = {};
        runLaterOnMainThread(
            [completion = std::move(completion_), outcome = std::move(outcome)]() mutable { completion(std::move(outcome)); });
    }

    ImageRequest request_;
    std::string cookies_;
    TransferCancellation cancellation_;
    std::function<void(ImageFetchOutcome)> completion_;
    GObjectHolder<SoupSession> session_;
    GObjectHolder<SoupMessage> message_;
    GObjectHolder<GInputStream> stream_;
    std::string mimeType_;
    std::optional<std::string> suggestedName_;
    bool finished_ = false;
    int redirects_ = 0;
    Bytes body_;
};

}  // namespace

void fetchImage(const ImageRequest& request, const std::vector<SoupCookie*>& storeCookies, GCancellable* cancellable,
                std::function<void(ImageFetchOutcome)> completion) {
    std::make_shared<ImageTransfer>(request, cookieHeader(request.imageURL, storeCookies), cancellable,
                                    std::move(completion))
        ->start();
}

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
        g_list_free_full(list, reinterpret_cast<GDestroyNotify>(soup_cookie_free));
    });
    webkit_cookie_manager_get_all_cookies(cookieStore, cancellable, callback, data);
}

std::string writeImageFile(const std::string& folder, const std::string& fileName, const Bytes& bytes) {
    const auto failure = [](int error) { return ImageSaveError::writeFailed(g_strerror(error)); };
    // Written under a hidden name first and then moved to a free name, so
    // the file appears whole and never takes the place of another.
    std::string temporary = folder + "/.norvale-image-XXXXXX";
    const int fd = g_mkstemp_full(temporary.data(), O_WRONLY | O_CLOEXEC, 0644);
    if (fd < 0) throw failure(errno);
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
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
        const std::string destination = uniqueFileURL(folder, fileName);
        const int error = moveFileWithoutReplacing(temporary, destination);
        if (error == 0) return destination;
        if (error != EEXIST) {
            unlink(temporary.c_str());
            throw failure(error);
        }
    }
    unlink(temporary.c_str());
    throw failure(EEXIST);
}

}  // namespace norvale
