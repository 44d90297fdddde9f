/*
 * Turns a node and a few facts about its tab into the values a card is drawn and announced with,
 * and the model's card rectangles into the lines between cards. Nothing is drawn or remembered
 * here, so callers decide when to work the results out again.
 */
#include "tabmap/TabMapCardLook.hpp"

#include "foundation/Language.hpp"
#include "foundation/WebAddress.hpp"
#include "tabmap/TabMapCanvasModel.hpp"

#include <unordered_map>

namespace norvale {

std::optional<std::string> cardHost(const TabMapNode& node) {
    if (!node.url) return std::nullopt;
    const auto address = WebAddress::parse(*node.url);
    if (!address || !address->host() || address->host()->empty()) return std::nullopt;
    return address->host();
}

TabMapCardLook tabMapCardLook(const TabMapNode& node, const CardState& state) {
    TabMapCardLook look;
    const auto host = cardHost(node);
    const std::string closed = localizedText("Closed", "Kapalı");

    look.title = node.title;
    if (look.title.empty()) look.title = host ? *host : localizedText("Untitled tab", "Başlıksız sekme");
    look.status = host.value_or("");
    if (!state.open) look.status = closed + " · " + look.status;

    // A card selected on the canvas keeps that border even when it is also the window's selected
    // tab.
    if (state.canvasSelected) look.border = CardBorder::canvasSelected;
    else if (state.windowSelected && state.open) look.border = CardBorder::windowSelected;

    // The order matters: a morphing card stays empty whatever pictures exist, and a closed card
    // never shows its thumbnail but may show its favicon. The globe and the moon are what remains
    // when neither picture can be used.
    if (state.morphing) look.picture = CardPicture::empty;
    else if (state.open && state.hasThumbnail) look.picture = CardPicture::thumbnail;
    else if (state.hasFavicon) look.picture = CardPicture::favicon;
    else look.picture = state.open ? CardPicture::globe : CardPicture::moon;

    look.bodyAlpha = state.open ? 1 : 0.65;
    look.titleAlpha = state.open ? 1 : 0.45;
    look.iconOpacity = state.open ? 0.8 : 0.35;

    look.accessibleLabel = state.open ? look.title : look.title + " · " + closed;
    look.accessibleDescription =
        state.open ? localizedText("Open Tab", "Sekmeye Git") : localizedText("Show Address", "Adresi Göster");
    look.enabled = state.open || node.url.has_value();
    return look;
}

std::vector<OpenerLine> openerLines(const TabMapCanvasModel& model, const std::unordered_set<Uuid>& openIDs) {
    const auto& nodes = model.nodes();
    // The first node of an id, as every lookup of the map takes it.
    std::unordered_map<Uuid, const TabMapNode*> byID;
    byID.reserve(nodes.size());
    // emplace() leaves an existing key alone, which is what makes the first node win. The pointers
    // refer into the model's own list, which does not change during this call.
    for (const auto& node : nodes) byID.emplace(node.id, &node);
    std::vector<OpenerLine> lines;
    for (const auto& node : nodes) {
        if (!node.parentID) continue;
        const auto parent = byID.find(*node.parentID);
        if (parent == byID.end()) continue;
        // cardRect() follows a card being dragged, so its lines move along with it.
        const MapPoint from = model.cardRect(*parent->second).centre();
        const MapPoint to = model.cardRect(node).centre();
        const bool dashed = !openIDs.contains(node.id) || !openIDs.contains(parent->second->id);
        lines.push_back({from.x, from.y, to.x, to.y, dashed});
    }
    return lines;
}

}  // namespace norvale
