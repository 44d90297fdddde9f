#pragma once

#include "foundation/AtomicJSONFile.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace norvale {

// Writes the bookmark file off the main thread. A save ends with fsync, which
// can hold the main loop for a long time right after an import of thousands
// of bookmarks, so the store only hands over the file's text: one write runs
// at a time, and a text that arrives meanwhile replaces an older one still
// waiting (the newest list is what counts). Failures come back on the main
// loop.
class BookmarkFileWriter : public std::enable_shared_from_this<BookmarkFileWriter> {
public:
    static std::shared_ptr<BookmarkFileWriter> create(AtomicJSONFile file);

    // Main thread. `failed` gets the error of a failed write.
    std::function<void(const std::exception& error)> failed;
    void write(std::string text);
    bool busy() const { return running_ || pending_.has_value(); }
    // The end of the process: lets the running write finish, then writes
    // what still waits on this thread. Failures go to `failed`.
    void flush();

private:
    struct Shared;
    explicit BookmarkFileWriter(AtomicJSONFile file);
    void startNext();
    void finished(unsigned generation, std::exception_ptr error);

    std::shared_ptr<Shared> shared_;
    bool running_ = false;
    // Tells the answer of the running write from that of one flush() already
    // waited for.
    unsigned generation_ = 0;
    std::optional<std::string> pending_;
};

}  // namespace norvale
