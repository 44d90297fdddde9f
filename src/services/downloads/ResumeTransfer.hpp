#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

typedef struct _SoupSession SoupSession;
typedef struct _GCancellable GCancellable;

namespace norvale {

// Fetches the rest of a stopped download into its partial file on our own
// HTTP session: a GET with Range from the partial file's length and If-Range
// with the first response's validator, so a server that still has the same
// file sends only the missing bytes, which are appended. A server that
// answers with the whole file (it ignores ranges, or the file changed) has
// the partial file started over. Redirects are followed here, hop by hop: the
// page's Cookie header goes only to the first address's scheme, host and
// port, and once a hop has left them, each later hop carries only the cookies
// the page's session keeps for that hop's own address. All network and file
// work is asynchronous;
// events arrive on the main loop, and none arrives after cancel() or after
// the transfer is destroyed.
class ResumeTransfer {
public:
    struct Request {
        std::string address;
        std::optional<std::string> entityTag;
        std::optional<std::string> lastModified;
        // The Cookie header of the page's network session for the address.
        std::optional<std::string> cookies;
        // The bytes received so far; the whole file once the transfer finishes.
        std::string partialPath;
        // Looks up the Cookie header the page's session has for another
        // address; answers on the main loop, none when it has no cookies.
        std::function<void(const std::string& address, GCancellable* cancellable,
                           std::function<void(std::optional<std::string>)> answer)>
            cookiesFor;
    };
    struct Events {
        std::function<void(double fraction)> progress;
        std::function<void()> finished;
        std::function<void(const std::string& message)> failed;
    };

    ResumeTransfer(SoupSession* session, Request request, Events events);
    ~ResumeTransfer();
    ResumeTransfer(const ResumeTransfer&) = delete;
    ResumeTransfer& operator=(const ResumeTransfer&) = delete;

    void cancel();

    // How many redirects one transfer follows before it fails.
    static constexpr int mostRedirects = 20;

    // A session for resumed transfers: bodies are taken as they are sent
    // (no content decoding), so byte offsets mean the same on both sides.
    static SoupSession* newSession();

private:
    struct Job;
    std::shared_ptr<Job> job_;
};

}  // namespace norvale
