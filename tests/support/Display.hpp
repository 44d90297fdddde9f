#pragma once

#include <functional>
#include <vector>

typedef struct _GtkWidget GtkWidget;
typedef struct _GtkWindow GtkWindow;

namespace norvale::test {

// Initialises GTK on the display the test session gave (DISPLAY); fails the
// test with a clear message when there is none. Safe to call many times.
void ensureDisplay();

// Iterates the default main context until `done` is true or `timeoutSeconds`
// pass; returns whether `done` became true.
bool runMainLoopUntil(const std::function<bool()>& done, double timeoutSeconds = 20);

// Iterates the default main context for a while, for work that has no signal
// to wait on.
void spinMainLoop(double seconds);

// The windows transient for `parent` (the dialogs on it), shown or not.
std::vector<GtkWidget*> windowsOn(GtkWindow* parent);

}  // namespace norvale::test
