#pragma once

// One link preview over the page: a card on a dimmed backdrop, smaller the
// deeper it lies in the stack (0.7 to the power of its depth), that springs
// in once it is on screen, fades away when the model closes it and grows to
// the full area when it is expanded into a tab. The model decides when; the
// layer tells it once each animation has ended. Only the front card takes
// clicks, and only while no close or expansion runs; the layers behind it
// are hidden from accessibility. Under reduce motion only the fades run and
// an expansion ends at once.
//
// Main thread only.

#include "chrome/ChromeAnimation.hpp"
#include "foundation/ScopedConnections.hpp"
#include "foundation/Uuid.hpp"

#include <gtkmm/button.h>
#include <gtkmm/widget.h>

#include <memory>
#include <optional>
#include <vector>

namespace norvale {

class BrowserStore;
class BrowserTab;
class LoadProgressBar;
class PageContent;

class LinkPreviewLayer : public Gtk::Widget {
public:
    static constexpr double depthScale = 0.7;
    static constexpr double cornerRadius = 22;
    static constexpr double backdropOpacity = 0.32;

    // The card's share of the area at a depth counted from 1.
    static double restingScale(int depth);

    LinkPreviewLayer(std::shared_ptr<BrowserStore> store, std::shared_ptr<BrowserTab> tab);
    ~LinkPreviewLayer() override;

    // Its place in the stack, from 1; the root view sets it on every change.
    void setDepth(int depth);
    // Follows the model: front or not, closing, expanding, focus.
    void update();

    const std::shared_ptr<BrowserTab>& tab() const { return tab_; }
    int depth() const { return depth_; }
    bool isFront() const;
    bool takesClicks() const;
    // The card's share of the area: 0.7^depth, growing to 1 as it expands.
    double cardScale() const;
    double arrival() const { return arrived_.value(); }
    double expansion() const { return expanded_.value(); }
    // The backdrop's darkness as drawn now.
    double backdropShade() const;
    Gtk::Widget& card() { return *card_; }
    // The dimmed area around the card; a click on it closes the front preview.
    Gtk::Widget& backdrop() { return *backdrop_; }
    Gtk::Button& expandButton() { return *expand_; }
    PageContent* pageContent() { return page_; }
    // The colour under the page on the card.
    Gdk::RGBA cardBaseColor();

protected:
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural, int& minimumBaseline,
                       int& naturalBaseline) const override;
    void size_allocate_vfunc(int width, int height, int baseline) override;
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    void arrive();
    void backdropClicked();
    void updateFailure();
    // Tells the model, on a later turn of the main loop, that an animation ended.
    void finish(void (BrowserStore::*operation)(const Uuid&));

    std::shared_ptr<BrowserStore> store_;
    std::shared_ptr<BrowserTab> tab_;
    int depth_ = 0;  // set by the root view before the first draw
    Gtk::Widget* backdrop_;
    Gtk::Widget* card_;
    PageContent* page_ = nullptr;
    Gtk::Widget* failure_ = nullptr;
    LoadProgressBar* progress_;
    Gtk::Button* expand_;
    AnimatedValue arrived_;
    AnimatedValue expanded_;
    bool closing_ = false;
    bool expanding_ = false;
    bool finished_ = false;
    std::optional<Uuid> lastFocusRequest_;
    ScopedConnections connections_;
};

}  // namespace norvale
