#pragma once

// The JavaScript that every page of an awake tab runs, and the checks the tab
// evaluates in a page. Everything a script posts comes from the page's side
// and is checked again by the tab before it acts.

namespace norvale::pagescripts {

// The script world of the scripts that report to the tab, apart from the
// page's own scripts.
inline constexpr const char* contextWorld = "tr.tovel.Norvale.context";
// The world of the tab's one-off checks: isolated from the page and from the
// reporting scripts, so neither can see or change what a check reads.
inline constexpr const char* checkWorld = "tr.tovel.Norvale.checks";

// Message handler names.
inline constexpr const char* modifiedLinkClickHandler = "modifiedLinkClick";
inline constexpr const char* contextTargetHandler = "tovelContextTarget";
inline constexpr const char* sleepGuardHandler = "sleepGuard";
inline constexpr const char* consoleHandler = "tovelConsole";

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
// The page's media: 0 nothing, 1 playing, 2 paused.
extern const char* const mediaPlaybackCheck;

}  // namespace norvale::pagescripts
