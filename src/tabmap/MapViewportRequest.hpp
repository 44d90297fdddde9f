#pragma once

// What the map's header asks of its canvas: fit the cards into view, or zoom
// in or out one step about the view's centre. Every press makes a request of
// a fresh id, and the canvas acts on each id once, so an unrelated update
// that hands the same request again changes nothing.

#include "foundation/Uuid.hpp"

namespace norvale {

struct MapViewportRequest {
    enum class Action { fit, zoomIn, zoomOut };

    Uuid id;
    Action action = Action::fit;

    static MapViewportRequest fresh(Action action) { return MapViewportRequest{Uuid::random(), action}; }

    friend bool operator==(const MapViewportRequest&, const MapViewportRequest&) = default;
};

}  // namespace norvale
