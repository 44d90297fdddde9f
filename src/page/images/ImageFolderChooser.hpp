#pragma once

// The folder that saved images go into: chosen once in a folder dialog, kept
// as a bookmark (the folder's absolute path as UTF-8 bytes), and looked up
// again for every save.

#include "foundation/Json.hpp"

#include <functional>
#include <optional>
#include <string>

typedef struct _GtkWindow GtkWindow;

namespace norvale {

// The answer of the folder dialog: a bookmark and no error, no bookmark and
// an error text, or neither when the person cancelled.
using ImageFolderCompletion = std::function<void(std::optional<Bytes> bookmark, std::optional<std::string> error)>;

// Shows the folder dialog, on `parent` when there is one. The completion
// runs exactly once, on the main thread.
void chooseImageFolder(GtkWindow* parent, ImageFolderCompletion completion);

// The folder a bookmark names, when it is still a folder there.
std::optional<std::string> resolveImageFolder(const Bytes& bookmark);

// The bookmark of a folder path.
Bytes imageFolderBookmark(const std::string& path);

}  // namespace norvale
