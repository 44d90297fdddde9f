#pragma once

// The page area's holder of a tab's web view. The tab owns its web view; the
// view shown here is only borrowed, and the holder forgets it by itself when
// the tab lets it go (sleep, close).
//
// Three things a plain embedding gets wrong are settled here:
// - a web view showing an element in full screen is never moved, and one
//   that leaves the page area while in full screen is asked to leave it
//   first;
// - one web view is held at a time, and taking one in takes it out of
//   wherever it was;
// - keyboard focus goes to the page once per focus request, and only while
//   the holder and the web view are in the same window; a request that
//   cannot be carried out yet is tried again on the next update and when the
//   holder joins a window.
//
// Main thread only.

#include "foundation/GObjectHolder.hpp"
#include "foundation/Uuid.hpp"

#include <gtkmm/widget.h>
#include <webkit/webkit.h>

#include <optional>

namespace norvale {

class WebContentView : public Gtk::Widget {
public:
    WebContentView();
    ~WebContentView() override;
    WebContentView(const WebContentView&) = delete;
    WebContentView& operator=(const WebContentView&) = delete;

    // Shows `webView` (none: shows nothing) and hands down the focus
    // request: a new value asks for focus once more, the value carried out
    // last asks nothing new, none asks nothing.
    void update(WebKitWebView* webView, std::optional<Uuid> focusRequest);

    // Takes the web view in, out of wherever it was, filling the holder. A
    // view in element full screen stays where it is and is not taken.
    void attach(WebKitWebView* webView);
    // Lets the held web view go. One in element full screen is asked to
    // leave it and is forgotten where it stands; one that meanwhile moved
    // elsewhere is forgotten without touching its new place.
    void detach();
    // Carries out the pending focus request when it can.
    void applyFocus();

    // The web view held now, if it still exists.
    WebKitWebView* hostedWebView() const;
    const std::optional<Uuid>& requestedFocus() const { return requestedFocus_; }
    const std::optional<Uuid>& appliedFocus() const { return appliedFocus_; }

private:
    GObjectHolder<WebKitWebView> hosted() const;

    // Weak: the holder never keeps a web view, and with it a page's
    // process, alive.
    GWeakRef hostedWebView_;
    std::optional<Uuid> requestedFocus_;
    std::optional<Uuid> appliedFocus_;
    sigc::connection destroyed_;
    sigc::connection rootChanged_;
};

}  // namespace norvale
