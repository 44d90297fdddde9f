#pragma once

// The tab map's canvas: the cards of the active workspace on a plane that
// the person pans, zooms and rearranges, with a line from every card to the
// card of the tab it was opened from. A thin widget over TabMapCanvasModel:
// it turns GTK input into the model's input, draws the model in its
// snapshot, and writes the on-screen place of every card's picture area
// into the window's TabMapGeometry after every layout and at the start of
// every drawing pass, so the morph always finds current frames.
//
// The host (the map view) hands it everything on every update and hears
// back through two callbacks: a finished card drag and a card to open. It
// keeps pan, zoom and selection across updates.
//
// Assistive technologies see a group labelled "Tab Map" holding one button
// per card, placed over its card; the buttons draw nothing and take no
// pointer input, so the canvas keeps every click.
//
// Main thread only.

#include "foundation/GObjectHolder.hpp"
#include "foundation/Uuid.hpp"
#include "model/tabmap/TabMapGeometry.hpp"
#include "model/tabmap/TabMapState.hpp"
#include "tabmap/MapViewportRequest.hpp"
#include "tabmap/TabMapCanvasModel.hpp"
#include "tabmap/TabMapCardLook.hpp"

#include <glibmm/extraclassinit.h>
#include <gtkmm/button.h>
#include <gtkmm/widget.h>
#include <pangomm/layout.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>


namespace norvale {

class BrowserStore;

// The window's card-frame table, held weakly by its canvas: gone with the
// window model.
std::weak_ptr<TabMapGeometry> tabMapGeometryOf(const std::shared_ptr<BrowserStore>& store);

// A card's title or status line laid out at scale 1: one line in the card's
// text width, cut at the tail with an ellipsis.
enum class CardText { title, status };
Glib::RefPtr<Pango::Layout> tabMapCardTextLayout(const Glib::RefPtr<Pango::Context>& context, const std::string& text,
                                                 CardText kind);

class TabMapCanvas : public Glib::ExtraClassInit, public Gtk::Widget {
public:
    using MoveNode = std::function<void(const Uuid& id, double x, double y)>;
    using ActivateNode = std::function<void(const Uuid& id)>;
    using Images = std::map<Uuid, GObjectHolder<GdkTexture>>;

    // Text smaller than this many pixels on screen is not drawn: it could
    // not be read, and laying it out is most of a frame's cost.
    static constexpr double minimumReadableTextSize = 5;

    // What the host hands over on every update.
    struct Inputs {
        std::vector<TabMapNode> nodes;      // in drawing order
        std::unordered_set<Uuid> openIDs;   // a node not in it is a closed card
        std::optional<Uuid> activeID;       // the window's selected tab
        Images images;                      // page thumbnails
        Images favicons;
        MoveNode moveNode;
        ActivateNode activateNode;
        std::weak_ptr<TabMapGeometry> geometry;
        std::optional<Uuid> morphingID;  // its picture area stays empty
    };

    TabMapCanvas();
    ~TabMapCanvas() override;

    // Takes the inputs, acts on the request unless its id was the last one
    // acted on, and asks for a new layout and drawing pass.
    void update(Inputs inputs, const MapViewportRequest& request);

    const TabMapCanvasModel& model() const { return model_; }
    // Writes every card's picture area, in window coordinates, into the
    // geometry; nothing without a window or a geometry.
    void publishCardFrames();

    // The accessibility button of each card, in node order.
    const std::vector<Gtk::Button*>& cardButtons() const { return buttons_; }
    // What each card shows now, in node order.
    const std::vector<TabMapCardLook>& cardLooks();

protected:
    Gtk::SizeRequestMode get_request_mode_vfunc() const override;
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural, int& minimumBaseline,
                       int& naturalBaseline) const override;
    void size_allocate_vfunc(int width, int height, int baseline) override;
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    static void classInit(void* klass, void*);

    void installInput();
    // The model changed the view: buttons follow and the map redraws.
    void viewChanged();
    void selectionChanged();
    void activate(const Uuid& id);
    void refreshLooks();
    void syncButtons();

    struct Palette;
    Palette palette();
    void drawLines(GtkSnapshot* snapshot, const Palette& colours);
    void drawCard(GtkSnapshot* snapshot, std::size_t index, const Palette& colours);
    void drawText(GtkSnapshot* snapshot, const Glib::RefPtr<Pango::Layout>& layout, double x, double y,
                  double scale, const Palette& colours, double alpha, bool secondary);
    Glib::RefPtr<Pango::Layout> layoutFor(std::unordered_map<Uuid, std::pair<std::string, Glib::RefPtr<Pango::Layout>>>& cache,
                                          const Uuid& id, const std::string& text, CardText kind);
    // The globe or the moon in `colour`, for a square of `side` points.
    GdkTexture* symbol(CardPicture picture, const GdkRGBA& colour, double side);

    TabMapCanvasModel model_;
    std::unordered_set<Uuid> openIDs_;
    std::optional<Uuid> activeID_;
    Images images_;
    Images favicons_;
    MoveNode moveNode_;
    ActivateNode activateNode_;
    std::weak_ptr<TabMapGeometry> geometry_;
    std::optional<Uuid> morphingID_;

    // Decided once per change of the inputs, the selection or the language,
    // not per frame.
    std::vector<TabMapCardLook> looks_;
    bool looksCurrent_ = false;
    // Layouts at scale 1, by card, kept while the card's text stays the same.
    std::unordered_map<Uuid, std::pair<std::string, Glib::RefPtr<Pango::Layout>>> titleLayouts_;
    std::unordered_map<Uuid, std::pair<std::string, Glib::RefPtr<Pango::Layout>>> statusLayouts_;
    struct SymbolKey {
        bool moon = false;
        int pixels = 0;
        std::uint32_t colour = 0;
        friend auto operator<=>(const SymbolKey&, const SymbolKey&) = default;
    };
    std::map<SymbolKey, GObjectHolder<GdkTexture>> symbols_;

    std::vector<Gtk::Button*> buttons_;
    std::vector<Uuid> buttonIDs_;
    std::vector<TabMapCardLook> buttonLooks_;  // what each button was last given

    MapPoint dragOrigin_;
    MapPoint pointer_;
    sigc::connection language_;
};

}  // namespace norvale
