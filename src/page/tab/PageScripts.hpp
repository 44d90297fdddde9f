#pragma once

// The JavaScript that every page of an awake tab runs, and the checks the tab
// evaluates in a page. Everything a script posts comes from the page's side
// and is checked again by the tab before it acts.

#include "page/media/PageMediaControl.hpp"

#include <cstddef>
#include <string_view>

namespace norvale::pagescripts {

// The script world of the scripts that report to the tab, apart from the
// page's own scripts; the media script runs there too.
inline constexpr const char* contextWorld = pageScriptWorld;
// The world of the tab's one-off checks: isolated from the page and from the
// reporting scripts, so neither can see or change what a check reads.
inline constexpr const char* checkWorld = "tr.tovel.Norvale.checks";

// Message handler names.
inline constexpr const char* modifiedLinkClickHandler = "modifiedLinkClick";
inline constexpr const char* contextTargetHandler = "tovelContextTarget";
inline constexpr const char* sleepGuardHandler = "sleepGuard";
inline constexpr const char* consoleHandler = "tovelConsole";
// The media script's (page/media).
inline constexpr const char* mediaHandler = mediaStateHandler;

// The longest JSON text a handler's message may have; a longer one is
// dropped before it is read.
std::size_t maximumMessageBytes(std::string_view handler);

// Injected at document start into every frame.
// A Ctrl-click (optionally with Shift) on a link posts {url, preview}.
extern const char* const modifiedClickScript;
// A right-click posts what lies under the pointer.
extern const char* const contextTargetScript;
// A trusted input or change event posts true.
extern const char* const sleepGuardScript;
// Runs in the page's own world: wraps the console functions.
extern const char* const consoleScript;

// Expressions evaluated in checkWorld.
// true on a content-delivery network's bot-check page.
extern const char* const challengePageCheck;
// true when a form field holds input the person gave.
extern const char* const editedFormCheck;

}  // namespace norvale::pagescripts
