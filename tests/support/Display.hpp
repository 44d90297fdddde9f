#pragma once

#include <functional>
#include <string>
#include <vector>

typedef struct _GtkWidget GtkWidget;
typedef struct _GtkWindow GtkWindow;

namespace norvale::test {

// Initialises GTK on the display the test session gave (DISPLAY); fails the
// test with a clear message when there is none. Safe to call many times.
void ensureDisplay();

// Starts an X server of this test process's own and points DISPLAY at it,
// for tests that send real input: on the shared display, other tests'
// windows may be stacked above this one and take the clicks. Call before
// ensureDisplay(); the server ends with the process.
void usePrivateDisplay();

// Runs xdotool with the arguments on the current display; true when it
// succeeded.
bool runXdotool(const std::vector<std::string>& arguments);

// Iterates the default main context until `done` is true or `timeoutSeconds`
// pass; returns whether `done` became true. The default is an upper bound
// for a machine loaded by other builds and test runs, never a timing.
bool runMainLoopUntil(const std::function<bool()>& done, double timeoutSeconds = 60);

// Iterates the default main context for a while, for work that has no signal
// to wait on.
void spinMainLoop(double seconds);

// The windows transient for `parent` (the dialogs on it), shown or not.
std::vector<GtkWidget*> windowsOn(GtkWindow* parent);

// The item of a shown menu (a popover made from a menu model) with this
// label, anywhere below `widget`; none when there is no such item.
GtkWidget* menuItemLabelled(GtkWidget* widget, const std::string& label);

// Presses and releases the first pointer button where the pointer is, and
// returns once `native` (the window or popover the pointer is over) has
// handled both, so that what the click does has happened. A loaded machine
// can take a long while to hand the events over; a fixed pause would not do.
bool clickAndWait(GtkWidget* native);

// Moves the pointer to the middle of `widget` and clicks there once the
// widget holds still under it: a layout that moves the widget after the
// pointer went there (a section growing, a scroller catching up) would
// send the press to another control. Returns once the click was handled
// (for a switch: once it has turned, at the end of its slide).
bool clickMiddleOf(GtkWidget* widget);

// Sends the keys (xdotool's "ctrl+shift+m" form) and returns once the
// application's windows have handled every press and release they make.
bool pressAndWait(const std::string& keys);

}  // namespace norvale::test
