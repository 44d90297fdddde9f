#pragma once

// Whether the page in a web view came wholly over secure connections: its
// address is https and no resource since it was committed was fetched in the
// clear. WebKit blocks most insecure content in secure pages, but not every
// plain-http fetch (loopback hosts count as trustworthy), so every request of
// the page is looked at, redirects included. A certificate the person or a
// test allowed for a host does not make the page insecure: it is still
// encrypted. Main thread only.

#include "foundation/Observable.hpp"

#include <memory>

typedef struct _WebKitWebView WebKitWebView;

namespace norvale {

class PageContentSecurity {
public:
    // Watches the web view from now on; the page it already shows counts as
    // secure until a plain request is seen.
    explicit PageContentSecurity(WebKitWebView* webView);
    ~PageContentSecurity();
    PageContentSecurity(const PageContentSecurity&) = delete;
    PageContentSecurity& operator=(const PageContentSecurity&) = delete;

    bool hasOnlySecureContent() const;
    // Told when hasOnlySecureContent changes.
    sigc::connection observe(sigc::slot<void()> slot);

    struct State;

private:
    std::shared_ptr<State> state_;
};

}  // namespace norvale
