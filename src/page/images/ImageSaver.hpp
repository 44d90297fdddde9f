#pragma once

// Saving a right-clicked image: fetching it as the page would (with the
// page's cookies, user agent and referrer), checking that the answer is an
// image of a sane size, naming it, and writing it into a folder without
// replacing anything there.

#include "foundation/Errors.hpp"
#include "foundation/Json.hpp"
#include "foundation/WebAddress.hpp"

#include <gio/gio.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

typedef struct _SoupCookie SoupCookie;
typedef struct _WebKitCookieManager WebKitCookieManager;

namespace norvale {

// The largest image body accepted; a body of exactly this size passes.
constexpr std::int64_t largestImageBytes = 67108864;
// Seconds a fetch may take in all.
constexpr unsigned imageFetchTimeout = 60;
constexpr const char* imageAcceptHeader = "image/*,*/*;q=0.8";
// Redirects followed before the redirect itself counts as the answer.
constexpr int imageMostRedirects = 20;

class ImageSaveError final : public LocalizedError {
public:
    enum class Kind { unreachable, writeFailed, notAnImage, tooLarge, noFolder };

    // The transfer failed (its own text), or the server answered outside
    // 200...299 ("HTTP " and the status).
    static ImageSaveError unreachable(std::string text) { return ImageSaveError(Kind::unreachable, std::move(text)); }
    // Writing the file failed (the system's text).
    static ImageSaveError writeFailed(std::string text) { return ImageSaveError(Kind::writeFailed, std::move(text)); }
    static ImageSaveError notAnImage() { return ImageSaveError(Kind::notAnImage, {}); }
    static ImageSaveError tooLarge() { return ImageSaveError(Kind::tooLarge, {}); }
    static ImageSaveError noFolder() { return ImageSaveError(Kind::noFolder, {}); }

    Kind kind() const { return kind_; }
    const std::string& text() const { return text_; }
    std::string description() const override;

private:
    ImageSaveError(Kind kind, std::string text) : kind_(kind), text_(std::move(text)) {}
    Kind kind_;
    std::string text_;
};

// The file extensions taken for images, lower case: "png", "jpg", "svg", ...
bool isImageExtension(std::string_view lowerCaseExtension);

// Whether the store's cookie belongs with a request for the address: its
// domain (a leading dot takes in every host below it), its path (on
// segment boundaries) and its secure flag. Expiry, HTTP-only and same-site
// are not looked at here.
bool cookieMatchesURL(const WebAddress& url, const SoupCookie* cookie);

// The name an image is saved under: the server's suggested name (from
// Content-Disposition), else the address's last path segment without its
// extension, cleaned for the file system; an image extension already there
// is kept, else the address's own, else one taken from the MIME type, else
// "png".
std::string imageFileName(const WebAddress& imageURL, std::string_view mimeType,
                          const std::optional<std::string>& suggestedName);

// What a fetch asks for: the page's URL goes out as the referrer, the user
// agent replaces the session's own.
struct ImageRequest {
    WebAddress imageURL;
    std::optional<WebAddress> pageURL;
    std::optional<std::string> userAgent;
};

struct FetchedImage {
    Bytes bytes;
    std::string fileName;
};

// How one fetch ended: the image, or why there is none.
struct ImageFetchOutcome {
    std::optional<FetchedImage> image;
    std::optional<ImageSaveError> error;  // set exactly when image is not
};

// Fetches the image with the cookies of the tab's cookie store that match
// its address, through a session of its own that keeps nothing afterwards.
// The completion runs once, on the main thread, on a later turn of the main
// loop; cancelling ends the fetch as unreachable.
void saveImage(const ImageRequest& request, WebKitCookieManager* cookieStore, GCancellable* cancellable,
               std::function<void(ImageFetchOutcome)> completion);

// The same fetch with the cookies at hand (in the store's order); those that
// do not match the image address are left out. The Cookie header goes only
// to the image's own origin: a redirect elsewhere carries none.
void fetchImage(const ImageRequest& request, const std::vector<SoupCookie*>& storeCookies, GCancellable* cancellable,
                std::function<void(ImageFetchOutcome)> completion);

// Writes the bytes into the folder under `fileName`, or the first free
// numbered form of it, never replacing a file that is there; the path
// written. Throws ImageSaveError::writeFailed.
std::string writeImageFile(const std::string& folder, const std::string& fileName, const Bytes& bytes);

}  // namespace norvale
