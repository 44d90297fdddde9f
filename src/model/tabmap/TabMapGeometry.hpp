#pragma once

// Where the tab map's cards stand on screen and what they show, shared by the
// map's canvas, which fills it, and the morph between a card and its page,
// which reads it. One per window, made empty with the window model and never
// replaced; a workspace switch empties both tables.

#include "foundation/GObjectHolder.hpp"
#include "foundation/Uuid.hpp"

#include <map>

typedef struct _GdkTexture GdkTexture;

namespace norvale {

// A card's rectangle in window coordinates.
struct TabMapCardFrame {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    friend bool operator==(const TabMapCardFrame&, const TabMapCardFrame&) = default;
};

class TabMapGeometry {
public:
    TabMapGeometry() = default;
    TabMapGeometry(const TabMapGeometry&) = delete;
    TabMapGeometry& operator=(const TabMapGeometry&) = delete;

    // By tab id.
    std::map<Uuid, TabMapCardFrame> frames;
    // The cards' thumbnails, by tab id.
    std::map<Uuid, GObjectHolder<GdkTexture>> images;
};

}  // namespace norvale
