#pragma once

// Importing a chosen bookmark file without holding up the window: the file is
// read (regular files only, at most one byte past the limit) and parsed on a
// worker thread; the records go to the store on the main thread, which hands
// the file's writing to its background writer. The outcome is one line for
// the panel's message.

#include "services/bookmarks/Bookmark.hpp"

#include <exception>
#include <functional>
#include <string>
#include <vector>

namespace norvale {

class BookmarkStore;

// What the worker found: the parsed records, or why there are none.
struct BookmarkImportReading {
    std::vector<Bookmark> records;
    std::exception_ptr error;
};

// Reads and parses the file at `path` on a worker thread; `done` runs once,
// on the main thread.
void readBookmarkImportFile(std::string path, std::function<void(BookmarkImportReading)> done);

// On the main thread: adds what the worker found to `store` and returns the
// result line ("N bookmarks added. …", or the error's own text).
std::string finishBookmarkImport(BookmarkStore& store, BookmarkImportReading reading);

// The line of a window without a bookmark store, which reads nothing.
std::string bookmarksUnavailableMessage();

// The chooser's title.
std::string bookmarkImportChooserMessage();

}  // namespace norvale
