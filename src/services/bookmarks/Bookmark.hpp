#pragma once

#include "foundation/Date.hpp"
#include "foundation/Json.hpp"
#include "foundation/Uuid.hpp"

#include <string>

namespace norvale {

// One bookmark as stored and synced. A deleted bookmark stays as a deletion
// mark (`deleted` true) so that the deletion reaches the other computers; it is
// never shown.
struct Bookmark {
    Uuid id;
    std::string title;
    // An http or https address with a host, as text.
    std::string address;
    // Free text; an import joins nested folder names with " / ". Empty means
    // no folder.
    std::string folder;
    bool favorite = false;
    // The last change; the newer copy wins when two computers merge.
    Date modified;
    bool deleted = false;

    bool isLive() const { return !deleted; }

    // Every key is required: a record without one makes the whole list
    // undecodable. Unknown keys are ignored.
    static Bookmark fromJSON(const json::Json& object);
    json::Json toJSON() const;

    friend bool operator==(const Bookmark&, const Bookmark&) = default;
};

}  // namespace norvale
