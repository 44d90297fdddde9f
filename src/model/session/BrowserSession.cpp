/*
 * Converts a window's session to and from JSON, checks it against the limits of the file, and
 * mends a copy for writing. Decoding only fills the fields; validate() then applies the rules,
 * refusing the whole session at the first broken one and correcting nothing but the selection.
 * writableCopy() comes before validate() on the way to the file, dropping addresses, maps and
 * parked state that would otherwise block the save. leaveOutInvalidTabMaps() plays the same part
 * on the way in.
 */
#include "model/session/BrowserSession.hpp"

#include "foundation/Json.hpp"
#include "foundation/UnicodeText.hpp"
#include "model/session/SessionError.hpp"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <unordered_set>
#include <utility>

namespace norvale {

namespace {

// Every broken rule ends here with the same error, which does not say which rule it was.
[[noreturn]] void refuse() { throw SessionError::invalid(); }

// A list of tabs as one session holds it: within the count, ids unique within
// the list, every tab valid.
void checkTabs(const std::vector<SavedTab>& tabs) {
    if (tabs.size() > BrowserSession::maximumTabs) refuse();
    std::unordered_set<Uuid> ids;
    // Ids are compared within this list only; the same id may stand in the lists of two
    // workspaces.
    for (const auto& tab : tabs)
        if (!ids.insert(tab.id).second) refuse();
    for (const auto& tab : tabs)
        if (!tab.validate()) refuse();
}

bool isValidName(const std::string& name) {
    return !name.empty() && !isLongerThan(name, BrowserWorkspace::maximumNameCharacters);
}

// The workspace's own selectedID is not checked or corrected here, unlike the session's, so it may
// name no tab.
void checkWorkspace(const BrowserWorkspace& workspace) {
    if (!isValidName(workspace.name)) refuse();
    if (workspace.groups.size() > BrowserWorkspace::maximumGroups) refuse();
    std::unordered_set<Uuid> groupIDs;
    for (const auto& group : workspace.groups)
        if (!groupIDs.insert(group.id).second) refuse();
    for (const auto& group : workspace.groups)
        if (!isValidName(group.name)) refuse();
    if (workspace.tabMap && !workspace.tabMap->isValid()) refuse();
    checkTabs(workspace.tabs);
}

// Checks the session and normalizes its selection in place.
void checkAndNormalize(BrowserSession& session) {
    // Only an exact match passes, so an older or a newer version number is refused alike.
    if (session.version != BrowserSession::currentVersion) refuse();
    checkTabs(session.tabs);
    const auto& tabs = session.tabs;
    const bool selectionNamesATab =
        session.selectedID &&
        std::any_of(tabs.begin(), tabs.end(), [&](const SavedTab& tab) { return tab.id == *session.selectedID; });
    // With tabs A and B, a selection of C becomes A; with no tabs it becomes none.
    if (!selectionNamesATab) session.selectedID = tabs.empty() ? std::nullopt : std::optional<Uuid>(tabs.front().id);

    if (session.sidebarWidth) {
        const double width = *session.sidebarWidth;
        // NaN compares false with both limits and would pass them, so finiteness is tested first.
        // Both ends are allowed: 240 and 520 pass.
        if (!std::isfinite(width) || width < BrowserSession::minimumSidebarWidth ||
            width > BrowserSession::maximumSidebarWidth)
            refuse();
    }
    // A session without workspaces is complete as it is, and its activeWorkspaceID is not looked
    // at. Once the list is present it must hold 1 to 32 workspaces.
    if (!session.workspaces) return;
    const auto& workspaces = *session.workspaces;
    if (workspaces.empty() || workspaces.size() > BrowserSession::maximumWorkspaces) refuse();
    std::unordered_set<Uuid> ids;
    for (const auto& workspace : workspaces)
        if (!ids.insert(workspace.id).second) refuse();
    for (const auto& workspace : workspaces) checkWorkspace(workspace);
    // The ids gathered for the duplicate test also settle this: with workspaces present, the
    // active id is required and must name one of them.
    if (!session.activeWorkspaceID || !ids.count(*session.activeWorkspaceID)) refuse();
}

// Leaves out the addresses a tab cannot be restored from, and adds the ids of
// the tabs that lost theirs to `leftOut`.
void leaveOutUnrestorableAddresses(std::vector<SavedTab>& tabs, std::unordered_set<Uuid>& leftOut) {
    for (auto& tab : tabs) {
        // Only the address goes; the tab keeps its place and id. The id is recorded so that
        // mendForFile can clear the card that shares it.
        if (tab.url && !SavedTab::isValidAddress(*tab.url)) {
            tab.url.reset();
            leftOut.insert(tab.id);
        }
    }
}

// The room a bytes member takes in the compact file: ,"key":"<Base64>". It
// never comes first in its object (the tab's id does), hence the comma.
std::size_t encodedBytesMemberSize(std::string_view key, const std::optional<Bytes>& bytes) {
    if (!bytes) return 0;
    // The 6 is the comma, the colon and four quotes. Base64 writes 4 characters for each 3 bytes
    // begun, so the division must come before the multiplication: 4 bytes under "fileBookmark"
    // take 12 + 6 + 8 = 26. Bytes that are present but empty still cost the key and the 6.
    return key.size() + 6 + (bytes->size() + 2) / 3 * 4;
}

// The exact size of the session's compact encoding. Bytes fields are nearly
// all of a large session, and their size is known without encoding them, so
// they are held aside while the rest is encoded. Throws json::EncodingError.
std::size_t encodedSize(BrowserSession& session) {
    // Pointers into the session's own vectors, valid because no list grows or shrinks until the
    // bytes are given back.
    std::vector<SavedTab*> tabs;
    for (auto& tab : session.tabs) tabs.push_back(&tab);
    if (session.workspaces)
        for (auto& workspace : *session.workspaces)
            for (auto& tab : workspace.tabs) tabs.push_back(&tab);

    struct Held {
        std::optional<Bytes> interactionState, fileBookmark, folderBookmark;
    };
    std::vector<Held> held;
    held.reserve(tabs.size());
    std::size_t bytesMembers = 0;
    for (SavedTab* tab : tabs) {
        bytesMembers += encodedBytesMemberSize("interactionState", tab->interactionState) +
                        encodedBytesMemberSize("fileBookmark", tab->fileBookmark) +
                        encodedBytesMemberSize("folderBookmark", tab->folderBookmark);
        // A plain move would leave the optional engaged with emptied bytes, and the member would
        // still be encoded and counted twice. Exchanging with nullopt makes it absent.
        held.push_back({std::exchange(tab->interactionState, std::nullopt),
                        std::exchange(tab->fileBookmark, std::nullopt),
                        std::exchange(tab->folderBookmark, std::nullopt)});
    }
    // Entry i of held belongs to tab i, so both lists must keep the same order and length.
    const auto giveBack = [&] {
        for (std::size_t i = 0; i < tabs.size(); ++i) {
            tabs[i]->interactionState = std::move(held[i].interactionState);
            tabs[i]->fileBookmark = std::move(held[i].fileBookmark);
            tabs[i]->folderBookmark = std::move(held[i].folderBookmark);
        }
    };
    std::size_t rest;
    try {
        rest = json::encode(session.toJSON()).size();
    } catch (...) {
        // The bytes go back on failure too; otherwise the caller's session would lose them for
        // good.
        giveBack();
        throw;
    }
    giveBack();
    return rest + bytesMembers;
}

// The order of the steps matters. Addresses go first, because a bad one may be all that makes a
// map invalid, and the size is measured last, on what is left to write. The session's own tabs
// come before the workspaces, since the active workspace's map needs their ids.
void mendForFile(BrowserSession& session) {
    std::unordered_set<Uuid> liveLeftOut;
    leaveOutUnrestorableAddresses(session.tabs, liveLeftOut);
    if (session.workspaces) {
        bool activeSeen = false;
        for (auto& workspace : *session.workspaces) {
            std::unordered_set<Uuid> leftOut;
            leaveOutUnrestorableAddresses(workspace.tabs, leftOut);
            // The session's own tabs are those of the first workspace with
            // the active id, and their cards are in its map.
            if (!activeSeen && session.activeWorkspaceID == workspace.id) {
                activeSeen = true;
                leftOut.insert(liveLeftOut.begin(), liveLeftOut.end());
            }
            if (!workspace.tabMap) continue;
            for (auto& node : workspace.tabMap->nodes) {
                if (!node.url) continue;
                // Cards and tabs are matched by id. The card itself stays on the map without its
                // address.
                if (leftOut.count(node.id) || isLongerThan(*node.url, TabMapNode::maximumAddressCharacters))
                    node.url.reset();
            }
            if (!workspace.tabMap->isValid()) workspace.tabMap.reset();
        }
    }

    std::size_t size;
    try {
        size = encodedSize(session);
    } catch (const json::EncodingError&) {
        return;  // a number that is not finite: validation refuses the session
    }
    // A file of exactly maximumBytes fits. Without workspaces there are no parked tabs, so nothing
    // could be dropped.
    if (size <= static_cast<std::size_t>(BrowserSession::maximumBytes) || !session.workspaces) return;

    // The session's own tabs are not gathered, so the open tabs keep their interaction state
    // whatever the size.
    std::vector<SavedTab*> parked;
    for (auto& workspace : *session.workspaces)
        for (auto& tab : workspace.tabs)
            if (tab.interactionState) parked.push_back(&tab);
    // The comparison reads interactionState unchecked, which the filter above allows. States of
    // equal size keep their order by workspace and tab.
    std::stable_sort(parked.begin(), parked.end(), [](const SavedTab* a, const SavedTab* b) {
        return a->interactionState->size() > b->interactionState->size();
    });
    for (SavedTab* tab : parked) {
        if (size <= static_cast<std::size_t>(BrowserSession::maximumBytes)) break;
        // Subtracted before the reset, since an absent member counts as 0. A file of 9,000,000
        // bytes with a parked state of 600,000 loses 16 + 6 + 800,000 and comes to 8,199,978,
        // under the limit of 8,388,608, so the loop stops after one. If all of them are not
        // enough, the session stays too large for the file.
        size -= encodedBytesMemberSize("interactionState", tab->interactionState);
        tab->interactionState.reset();
    }
}

}  // namespace

SidebarGroup SidebarGroup::fromJSON(const json::Json& object) {
    // The values are matched to the fields by position, so they must follow the declaration order.
    return SidebarGroup{json::required<Uuid>(object, "id"), json::required<std::string>(object, "name"),
                        json::required<bool>(object, "collapsed")};
}

json::Json SidebarGroup::toJSON() const {
    json::Json object = json::Json::object();
    json::put(object, "id", id);
    json::put(object, "name", name);
    json::put(object, "collapsed", collapsed);
    return object;
}

BrowserWorkspace BrowserWorkspace::fromJSON(const json::Json& object) {
    BrowserWorkspace workspace;
    workspace.id = json::required<Uuid>(object, "id");
    workspace.name = json::required<std::string>(object, "name");
    workspace.tabs = json::required<std::vector<SavedTab>>(object, "tabs");
    workspace.selectedID = json::optional<Uuid>(object, "selectedID");
    workspace.groups = json::required<std::vector<SidebarGroup>>(object, "groups");
    workspace.tabMap = json::optional<TabMapState>(object, "tabMap");
    return workspace;
}

json::Json BrowserWorkspace::toJSON() const {
    json::Json object = json::Json::object();
    json::put(object, "id", id);
    json::put(object, "name", name);
    json::put(object, "tabs", tabs);
    json::put(object, "selectedID", selectedID);
    json::put(object, "groups", groups);
    json::put(object, "tabMap", tabMap);
    return object;
}

// Applies no limits and accepts any version number; validate() has to follow before the session is
// used.
BrowserSession BrowserSession::fromJSON(const json::Json& object) {
    BrowserSession session;
    session.version = json::required<int>(object, "version");
    session.tabs = json::required<std::vector<SavedTab>>(object, "tabs");
    session.selectedID = json::optional<Uuid>(object, "selectedID");
    session.workspaces = json::optional<std::vector<BrowserWorkspace>>(object, "workspaces");
    session.activeWorkspaceID = json::optional<Uuid>(object, "activeWorkspaceID");
    session.sidebarWidth = json::optional<double>(object, "sidebarWidth");
    session.sidebarPinned = json::optional<bool>(object, "sidebarPinned");
    return session;
}

json::Json BrowserSession::toJSON() const {
    json::Json object = json::Json::object();
    json::put(object, "version", version);
    json::put(object, "tabs", tabs);
    json::put(object, "selectedID", selectedID);
    json::put(object, "workspaces", workspaces);
    json::put(object, "activeWorkspaceID", activeWorkspaceID);
    json::put(object, "sidebarWidth", sidebarWidth);
    json::put(object, "sidebarPinned", sidebarPinned);
    return object;
}

// The temporary copy is an rvalue, so this calls the overload below and not itself.
BrowserSession BrowserSession::validate() const& { return BrowserSession(*this).validate(); }

BrowserSession BrowserSession::validate() && {
    // If this throws, the selection may already have been corrected in this object.
    checkAndNormalize(*this);
    return std::move(*this);
}

BrowserSession BrowserSession::writableCopy() const& { return BrowserSession(*this).writableCopy(); }

BrowserSession BrowserSession::writableCopy() && {
    mendForFile(*this);
    return std::move(*this);
}

// Has to run before validate(), which refuses the whole session for a single invalid map.
void BrowserSession::leaveOutInvalidTabMaps() {
    if (!workspaces) return;
    for (auto& workspace : *workspaces)
        if (workspace.tabMap && !workspace.tabMap->isValid()) workspace.tabMap.reset();
}

}  // namespace norvale
