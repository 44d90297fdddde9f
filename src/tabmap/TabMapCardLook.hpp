#pragma once

// What a card of the tab map shows and how assistive technologies read it,
// decided from the node and the window's state, without drawing anything:
// the texts, the border, the dimming of a closed card, what fills the
// picture area, and the lines between cards.

#include "foundation/Uuid.hpp"
#include "model/tabmap/TabMapState.hpp"

#include <optional>
#include <string>
#include <unordered_set>

namespace norvale {

class TabMapCanvasModel;

enum class CardBorder { canvasSelected, windowSelected, plain };
enum class CardPicture { empty, thumbnail, favicon, globe, moon };

// The facts about a card that come from outside its node.
struct CardState {
    bool open = false;          // its tab is open in the window
    bool canvasSelected = false;
    bool windowSelected = false;  // the window's selected tab (only an open card)
    bool morphing = false;        // the morph covers its picture area
    bool hasThumbnail = false;
    bool hasFavicon = false;
};

struct TabMapCardLook {
    // The title drawn on the card: the node's title, else its address's
    // host, else "Untitled tab".
    std::string title;
    // The address's host; for a closed card "Closed · " before it.
    std::string status;
    CardBorder border = CardBorder::plain;
    CardPicture picture = CardPicture::globe;
    double bodyAlpha = 1;
    double titleAlpha = 1;
    double iconOpacity = 0.8;

    // The card's button for assistive technologies. An empty title reads
    // as the drawn one, so no card is an unlabelled button.
    std::string accessibleLabel;
    std::string accessibleDescription;  // "Open Tab" or "Show Address"
    // Open, or closed with an address to show.
    bool enabled = true;

    friend bool operator==(const TabMapCardLook&, const TabMapCardLook&) = default;
};

// The host of a card's address; none when it does not parse or has none.
std::optional<std::string> cardHost(const TabMapNode& node);

TabMapCardLook tabMapCardLook(const TabMapNode& node, const CardState& state);

// A line from a card to the card it was opened from, centre to centre. It
// is dashed when either card is closed.
struct OpenerLine {
    double fromX = 0, fromY = 0;  // the parent's centre
    double toX = 0, toY = 0;      // the child's centre
    bool dashed = false;
    friend bool operator==(const OpenerLine&, const OpenerLine&) = default;
};

// Every line of the map, in node order, at the shown positions; a node
// whose parent is not on the map has none.
std::vector<OpenerLine> openerLines(const TabMapCanvasModel& model, const std::unordered_set<Uuid>& openIDs);

}  // namespace norvale
