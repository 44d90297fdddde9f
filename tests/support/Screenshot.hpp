#pragma once

#include <gtk/gtk.h>

#include <string>

namespace norvale::test {

// Renders what `widget` shows now into a PNG at `path` (folders made on the
// way), through the cairo renderer so it works without a GPU. False when the
// widget draws nothing or the file cannot be written.
bool saveScreenshot(GtkWidget* widget, const std::string& path);

// Where a test puts its screenshots: $NORVALE_SCREENSHOT_DIR, else
// "screenshots" in the working folder.
std::string screenshotPath(const std::string& name);

}  // namespace norvale::test
