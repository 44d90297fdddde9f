#pragma once

// The link previews over the page. Each preview is a card on a dimmed
// backdrop, 0.7^depth of the area in both directions (the first 70 %, the
// second 49 %, ...), the later ones in front. The card arrives with a spring
// (fading in, growing from 0.96 and rising 12 points), leaves when the window
// model starts its close, and grows to the whole area with square corners
// when the model starts its expansion; the end of each of those two
// animations tells the model once. Only the front layer takes clicks, and
// none while a close or an expansion runs; the others are hidden from
// accessibility. Under reduce motion only the fades run, and an expansion
// ends at once.
//
// Main thread only.

#include "chrome/LoadProgressBar.hpp"
#include "foundation/Uuid.hpp"
#include "foundation/visual/Motion.hpp"

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/overlay.h>
#include <gtkmm/widget.h>

#include <map>
#include <memory>
#include <vector>

namespace norvale {

class BrowserStore;
class BrowserTab;

class LinkPreviewCard : public Gtk::Widget {
public:
    static constexpr double depthScale = 0.7;
    static constexpr double cornerRadius = 22;
    static constexpr double backdropOpacity = 0.32;

    LinkPreviewCard(std::shared_ptr<BrowserStore> store, std::shared_ptr<BrowserTab> tab, int depth);
    ~LinkPreviewCard() override;

    // The card's share of the area at a depth counted from 1.
    static double cardScale(int depth);

    void setDepth(int depth);
    int depth() const { return depth_; }
    const std::shared_ptr<BrowserTab>& tab() const { return tab_; }
    bool isFront() const;
    // Follows the model: who takes clicks, the accessibility tree, the
    // close and the expansion.
    void update();

    Gtk::Widget& card() { return *card_; }
    Gtk::Widget& backdrop() { return *backdrop_; }
    Gtk::Button& expandButton() { return *expand_; }
    LoadProgressBar& progressBar() { return *progress_; }
    bool arrived() const { return arrivedTarget_; }
    bool expanded() const { return expanded_; }
    // The card's frame in the layer, as last allocated.
    Gdk::Rectangle cardFrame() const { return cardFrame_; }

protected:
    Gtk::SizeRequestMode get_request_mode_vfunc() const override;
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural, int& minimumBaseline,
                       int& naturalBaseline) const override;
    void size_allocate_vfunc(int width, int height, int baseline) override;

private:
    void arrive();
    void startClose();
    void startExpand();
    void finishClose();
    void finishExpand();
    void finish(void (BrowserStore::*operation)(const Uuid&));
    void releasePage();
    void attachPage();
    void updateFailure();
    void applyLook();
    bool reduceMotion() const;

    std::shared_ptr<BrowserStore> store_;
    std::shared_ptr<BrowserTab> tab_;
    int depth_;
    Gtk::Widget* backdrop_;
    Gtk::Overlay* card_;
    Gtk::Widget* base_;
    GtkWidget* page_ = nullptr;
    Gtk::Box* failure_ = nullptr;
    Gtk::Label* failureText_ = nullptr;
    LoadProgressBar* progress_;
    Gtk::Button* expand_;
    // 0 gone .. 1 arrived, and 0 card .. 1 whole area.
    double arrival_ = 0;
    double growth_ = 0;
    bool arrivedTarget_ = false;
    bool expanded_ = false;
    bool closing_ = false;
    bool finished_ = false;
    FrameAnimation arrivalAnimation_;
    FrameAnimation growthAnimation_;
    Gdk::Rectangle cardFrame_;
    std::vector<sigc::connection> connections_;
};

// One layer per entry of the model's previews, in order; placed over the
// whole page area.
class LinkPreviewCardStack : public Gtk::Widget {
public:
    explicit LinkPreviewCardStack(std::shared_ptr<BrowserStore> store);
    ~LinkPreviewCardStack() override;

    // The layers, back to front.
    std::vector<LinkPreviewCard*> layers() const;
    void update();

protected:
    Gtk::SizeRequestMode get_request_mode_vfunc() const override;
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural, int& minimumBaseline,
                       int& naturalBaseline) const override;
    void size_allocate_vfunc(int width, int height, int baseline) override;

private:
    std::shared_ptr<BrowserStore> store_;
    std::map<Uuid, LinkPreviewCard*> layers_;
    std::vector<sigc::connection> connections_;
};

}  // namespace norvale
