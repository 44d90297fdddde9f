/*
 * Converts a bookmark to and from a JSON object with the same seven keys on both sides. A key
 * added to one side belongs in the other too, and if reading requires it, lists saved without it
 * can no longer be decoded.
 */
#include "services/bookmarks/Bookmark.hpp"

namespace norvale {

Bookmark Bookmark::fromJSON(const json::Json& object) {
    Bookmark b;
    b.id = json::required<Uuid>(object, "id");
    b.title = json::required<std::string>(object, "title");
    b.address = json::required<std::string>(object, "address");
    b.folder = json::required<std::string>(object, "folder");
    b.favorite = json::required<bool>(object, "favorite");
    b.modified = json::required<Date>(object, "modified");
    b.deleted = json::required<bool>(object, "deleted");
    return b;
}

json::Json Bookmark::toJSON() const {
    json::Json object = json::Json::object();
    json::put(object, "id", id);
    json::put(object, "title", title);
    json::put(object, "address", address);
    json::put(object, "folder", folder);
    json::put(object, "favorite", favorite);
    json::put(object, "modified", modified);
    json::put(object, "deleted", deleted);
    return object;
}

}  // namespace norvale
