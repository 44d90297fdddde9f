#pragma once

// The frame every panel over the page is built in: the card, its header row
// and the tasks the panel waits on.
//
// A panel derives from PanelCard (a vertical box: spacing 14, the same inset
// on every side), appends its header and content, and the window's owner
// hands the root view `panel->inGlass()`, which lays the card on the glass
// surface with the sweep over it (corners of 24, morphing with the chrome):
//
//     class HistoryPanel : public PanelCard {
//     public:
//         explicit HistoryPanel(std::shared_ptr<BrowserStore> store)
//             : PanelCard(PanelCard::defaultInset), store_(std::move(store)) {
//             append(*Gtk::make_managed<PanelHeader>(
//                 "clock", localizedText("History", "Geçmiş"), localizedText("Close", "Kapat"),
//                 [this] { store_->dismissOverlay(); }));
//             ...
//         }
//     };
//     parts.panels[BrowserOverlay::Kind::history] = [weak] {
//         auto store = weak.lock();
//         return store ? Gtk::make_managed<HistoryPanel>(store)->inGlass() : nullptr;
//     };
//
// The root view makes a new panel each time its overlay opens and destroys
// it when it has faded out, so a panel keeps its view state (selection,
// filters, messages) in plain members that start from their initial values.
// Work the panel waits for (a web data query, a file read) takes
// tasks().cancellable(): it is cancelled when the panel is destroyed, and a
// completion that finds it cancelled touches nothing.

#include "foundation/GObjectHolder.hpp"
#include "foundation/visual/Glass.hpp"
#include "foundation/visual/Motion.hpp"

#include <gio/gio.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>

#include <functional>
#include <string>

namespace norvale {

// The cancellables of a view's waiting work, cancelled with the view.
class ViewTasks {
public:
    // Cancels everything when `owner` is destroyed (or this goes first).
    explicit ViewTasks(Gtk::Widget& owner);
    ~ViewTasks();
    ViewTasks(const ViewTasks&) = delete;
    ViewTasks& operator=(const ViewTasks&) = delete;

    // The view's own: for work that runs to its end unless the view goes.
    GCancellable* cancellable() const { return view_.get(); }
    // For a request that replaces the one before it: cancels the previous
    // request and hands out a new cancellable, which the view going away
    // cancels too.
    GCancellable* replaceRequest();
    // Cancels all work now; later requests start cancelled.
    void cancelAll();
    bool cancelled() const { return g_cancellable_is_cancelled(view_.get()); }

private:
    GObjectHolder<GCancellable> view_;
    GObjectHolder<GCancellable> request_;
    sigc::connection destroyed_;
};

class PanelCard : public Gtk::Box {
public:
    static constexpr int spacing = 14;
    static constexpr double cornerRadius = 24;
    static constexpr int defaultInset = 16;
    static constexpr int paletteInset = 22;
    static constexpr int settingsInset = 24;

    explicit PanelCard(int inset = defaultInset);
    ~PanelCard() override;

    // The card on its glass surface under the sweep, as the overlay layer
    // shows it. The returned widget is managed and owns the card.
    Gtk::Widget* inGlass(GlassMorph morphs = GlassMorph::chrome);

    ViewTasks& tasks() { return tasks_; }
    // The animation of a change in the listed items: the panel appear
    // curve, or the reduced one under reduce motion.
    static Animation listChangeAnimation();

private:
    ViewTasks tasks_;
};

// A panel's close button: the "xmark" symbol in a 28 × 28 square, read as
// `label`, with the help text "<label> (Esc)"; a press runs `close`
// (normally BrowserStore::dismissOverlay). The keyboard stays where it was.
Gtk::Button* makePanelCloseButton(const std::string& label, std::function<void()> close);
void setPanelCloseLabel(Gtk::Button& button, const std::string& label);

// The header row of a panel: its symbol (13 px, secondary, hidden from
// screen readers), its title in headline type, a flexible gap of at least 8,
// the chip buttons added with addChip() and the close button.
class PanelHeader : public Gtk::Box {
public:
    static constexpr int spacing = 10;
    static constexpr int minimumGap = 8;

    PanelHeader(const std::string& symbol, const std::string& title, const std::string& closeLabel,
                std::function<void()> close);

    // A chip button before the close button, in the order added.
    Gtk::Button* addChip(const std::string& label, std::function<void()> action);
    void setTitle(const std::string& title);
    void setCloseLabel(const std::string& label);

    Gtk::Image& symbol() { return *symbol_; }
    Gtk::Label& title() { return *title_; }
    Gtk::Box& chips() { return *chips_; }
    Gtk::Button& closeButton() { return *close_; }

private:
    Gtk::Image* symbol_;
    Gtk::Label* title_;
    Gtk::Box* chips_;
    Gtk::Button* close_;
};

// A symbol image of the design's name (symbolIconName) at `pixelSize`, in
// the secondary colour and hidden from screen readers.
Gtk::Image* panelSymbol(const std::string& symbol, int pixelSize);

}  // namespace norvale
