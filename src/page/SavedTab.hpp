#pragma once

// One tab at rest: what the session file, sync and the tab map keep of a tab.
// A plain value; its JSON form is an object keyed by the field names in this
// order, with absent optionals left out and bytes as Base64.

#include "foundation/JsonFwd.hpp"
#include "foundation/Uuid.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace norvale {

struct SavedTab {
    // Limits of a tab at rest; characters are user-perceived characters.
    static constexpr std::size_t maximumTitleCharacters = 512;
    static constexpr std::size_t maximumAddressCharacters = 8192;
    static constexpr double minimumZoom = 0.25;
    static constexpr double maximumZoom = 5;
    static constexpr std::size_t maximumInteractionStateBytes = 32768;
    static constexpr std::size_t maximumBookmarkBytes = 65536;

    Uuid id;                                 // kept across saves and moves between windows and workspaces
    std::string title;                       // may be empty
    std::optional<std::string> url;          // the page's absolute address
    std::optional<double> zoom;              // absent means 1
    std::optional<Bytes> interactionState;   // the web view's back-forward and scroll state
    std::optional<bool> pinned;              // absent means not pinned
    std::optional<Uuid> groupID;             // the sidebar group holding the tab
    std::optional<std::string> customTitle;  // a title the person gave the tab
    std::optional<Bytes> fileBookmark;       // the local file shown in the tab
    std::optional<Bytes> folderBookmark;     // the folder allowed with that file

    // Whether the tab is within every limit above and its address, when it
    // has one, is a web address or a plain local file.
    bool validate() const;
    // The address rule of validate(): at most maximumAddressCharacters, and a
    // web address (http or https with a host, no user name or password) or a
    // plain local file address.
    static bool isValidAddress(std::string_view url);

    // Throws json::DecodingError for a missing required key or a value of the
    // wrong type; unknown keys are ignored and null reads as absent.
    static SavedTab fromJSON(const json::Json& object);
    // Throws json::EncodingError for a zoom that is not finite.
    json::Json toJSON() const;

    friend bool operator==(const SavedTab&, const SavedTab&) = default;
};

}  // namespace norvale
