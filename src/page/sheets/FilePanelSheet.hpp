#pragma once

// A native file panel on a browser window, counted as the window's sheet
// while it is up. Main thread only.

#include "foundation/GObjectHolder.hpp"
#include "page/sheets/SheetHost.hpp"

#include <gio/gio.h>
#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <vector>

namespace norvale {

// Shows `panel` modal on `parent`, holding `attachment` until it ends.
// `answered` is called once: with the chosen files, or with none when the
// panel is dismissed or its window goes first.
void showFilePanelSheet(std::unique_ptr<SheetHost::Attachment> attachment, GtkWindow* parent,
                        GObjectHolder<GtkFileChooserNative> panel,
                        std::function<void(std::vector<GObjectHolder<GFile>>)> answered);

}  // namespace norvale
