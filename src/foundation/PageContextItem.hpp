/*
 * Names the commands a page's right-click menu can hold and ties each to a fixed text. Code works
 * with the enum, while the text is what gets saved, so moving a case within the enum does not
 * disturb saved settings. Preferences compares these texts to decide whether an item is hidden.
 */
#pragma once

#include "foundation/Json.hpp"

namespace norvale {

// The commands of a page's right-click menu, in the order of the entries
// within a section. The raw value is the case name; the preferences keep the
// raw values of the items the person hid.
enum class PageContextItem {
    linkBackgroundTab,
    linkNewWindow,
    linkPrivateWindow,
    linkBookmark,
    linkCopyClean,
    linkQRCode,
    imageSearch,
    imageSave,
    mediaPictureInPicture,
    selectionTranslate,
    pageBack,
    pageForward,
    pageReload,
    pagePrint,
    pagePalette,
    pageReopenClosed,
    developerConsole,
    developerReloadFromOrigin,
    developerMobileView,
    developerSiteBlocker,
    developerInspector,
};

// These texts are a storage format: if one is changed, a saved entry with the old text no longer
// matches, and an item the person had hidden can show up again.
template <>
struct EnumNames<PageContextItem> {
    // The size must equal the number of enum cases. A pair too many does not compile, but one too
    // few does, and the array then ends in a filler pair with an empty name.
    static constexpr std::array<std::pair<PageContextItem, std::string_view>, 21> values{{
        {PageContextItem::linkBackgroundTab, "linkBackgroundTab"},
        {PageContextItem::linkNewWindow, "linkNewWindow"},
        {PageContextItem::linkPrivateWindow, "linkPrivateWindow"},
        {PageContextItem::linkBookmark, "linkBookmark"},
        {PageContextItem::linkCopyClean, "linkCopyClean"},
        {PageContextItem::linkQRCode, "linkQRCode"},
        {PageContextItem::imageSearch, "imageSearch"},
        {PageContextItem::imageSave, "imageSave"},
        {PageContextItem::mediaPictureInPicture, "mediaPictureInPicture"},
        {PageContextItem::selectionTranslate, "selectionTranslate"},
        {PageContextItem::pageBack, "pageBack"},
        {PageContextItem::pageForward, "pageForward"},
        {PageContextItem::pageReload, "pageReload"},
        {PageContextItem::pagePrint, "pagePrint"},
        {PageContextItem::pagePalette, "pagePalette"},
        {PageContextItem::pageReopenClosed, "pageReopenClosed"},
        {PageContextItem::developerConsole, "developerConsole"},
        {PageContextItem::developerReloadFromOrigin, "developerReloadFromOrigin"},
        {PageContextItem::developerMobileView, "developerMobileView"},
        {PageContextItem::developerSiteBlocker, "developerSiteBlocker"},
        {PageContextItem::developerInspector, "developerInspector"},
    }};
};

}  // namespace norvale
