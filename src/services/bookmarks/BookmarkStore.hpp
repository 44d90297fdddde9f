#pragma once

#include "foundation/AtomicJSONFile.hpp"
#include "foundation/Observable.hpp"
#include "services/bookmarks/Bookmark.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace norvale {

// The bookmarks of the whole application: one store shared by every window,
// the bookmarks panel and sync. It keeps deletion marks beside the live
// bookmarks so that deletions reach the other computers, and writes its whole
// file at once after every change. Main thread only.
class BookmarkFileWriter;

class BookmarkStore {
public:
    static constexpr const char* fileName = "bookmarks-v1.json";
    static constexpr std::int64_t maximumFileBytes = 8'388'608;
    // Live bookmarks; deletion marks do not count toward it.
    static constexpr std::size_t maximumBookmarks = 5000;
    // Deletion marks kept for sync; beyond it the oldest are forgotten.
    static constexpr std::size_t maximumDeletionMarks = 5000;
    static constexpr std::size_t maximumAddressBytes = 8192;
    static constexpr std::size_t maximumTitleCharacters = 512;
    static constexpr std::size_t maximumFolderCharacters = 512;
    // A local edit is dated at least this much after the copy it replaces, so
    // that it wins a merge even against a copy dated by a clock running ahead.
    static constexpr double editStepSeconds = 0.001;

    using Clock = std::function<Date()>;

    // Without a file the store keeps its bookmarks in memory only. Reads the
    // file once; see warning() and writable() for what went wrong.
    explicit BookmarkStore(std::optional<AtomicJSONFile> file, Clock clock = Date::now);
    BookmarkStore(const BookmarkStore&) = delete;
    BookmarkStore& operator=(const BookmarkStore&) = delete;

    // Every record, deletion marks included, in stored order.
    const std::vector<Bookmark>& records() const { return records_.get(); }
    // The last problem to show (load, save or limit); stays until replaced.
    const std::optional<std::string>& warning() const { return warning_.get(); }
    // False once reading the file failed for a reason other than a file set
    // aside; then nothing is written in this run.
    bool writable() const { return writable_; }
    const std::optional<AtomicJSONFile>& file() const { return file_; }

    sigc::connection observeRecords(sigc::slot<void()> slot) { return records_.observe(std::move(slot)); }
    sigc::connection observeWarning(sigc::slot<void()> slot) { return warning_.observe(std::move(slot)); }

    // Called at the end of every persist; the registry has sync schedule an
    // upload through it.
    void setDidChange(std::function<void()> didChange) { didChange_ = std::move(didChange); }

    // The live bookmarks, in stored order.
    std::vector<Bookmark> bookmarks() const;
    // The distinct non-empty folders of the live bookmarks, in byte order.
    std::vector<std::string> folders() const;

    // Stores a new or changed record (edit, favourite, delete by passing it
    // with `deleted` set). A record whose address is not a web address is
    // ignored.
    void upsert(Bookmark bookmark);
    // What addBookmark did.
    enum class Addition { added, alreadyBookmarked, notWebAddress, limitReached };
    // Bookmarks a page unless a live bookmark has exactly this address. An
    // empty title becomes the address's host. Only web addresses of at most
    // maximumAddressBytes are taken, and none once maximumBookmarks are live.
    Addition addBookmark(std::string_view title, std::string_view address);
    // Merges records received from another computer: the newer `modified`
    // wins, a tie keeps the local copy.
    void applySyncedBookmarks(std::vector<Bookmark> received);
    // Normalises the records, writes the file and calls didChange.
    void persist();

    // From now on the file is written off the main thread, one save at a
    // time, the newest text replacing one still waiting; a failed write
    // comes back as the warning. Without a file it changes nothing.
    void writeInBackground();
    // A write handed to the background is still running or waiting.
    bool writing() const;
    // Waits for the background write and does the one still waiting here
    // (the end of the process).
    void flush();

    // Only web addresses of at most 8192 bytes, the first record of each id,
    // at most 5000 live records (the first ones) and 5000 deletion marks (the
    // newest ones), titles and folders cut to 512 characters; order kept.
    static std::vector<Bookmark> normalized(std::vector<Bookmark> records);

    // Import (BookmarkImport.cpp). Adds the bookmarks of an exported file
    // whose address is not bookmarked yet; returns how many. Throws
    // BookmarkImportError; the store is unchanged then.
    std::size_t importBookmarks(std::string_view bytes);
    // The second half of importBookmarks, for records parseImport made
    // elsewhere (a worker thread): adds those whose address is not
    // bookmarked yet, all or none; returns how many. Throws
    // BookmarkImportError (capacity).
    std::size_t importRecords(const std::vector<Bookmark>& parsed);
    // The records of an HTML bookmark export or a Chrome Bookmarks JSON file,
    // normalised, dated `now`. Throws BookmarkImportError.
    static std::vector<Bookmark> parseImport(std::string_view bytes, Date now = Date::now());
    // Appends the bookmark of a Chrome Bookmarks JSON node and walks its
    // children; `path` holds the names of the enclosing folders.
    static void collectJSONBookmarks(const nlohmann::json& node, const std::vector<std::string>& path,
                                     std::vector<Bookmark>& list, int depth, Date now);
    // Replaces numeric character references, then &quot; &#39; &lt; &gt; and
    // last &amp;.
    static std::string decodeHTMLEntities(std::string_view text);
    // The bytes of a file chosen for import. Refuses anything but a regular
    // file and never reads more than one byte past the import limit, so a FIFO,
    // a device or a growing file cannot hold up the caller. Throws
    // BookmarkImportError (tooLarge, invalid) or SystemError.
    static std::string readImportFile(const std::string& path);

private:
    enum class Notify { onChange, always };
    // Stores the normalised form of `next`, fitted to the file's limit, writes
    // it and calls didChange.
    void commit(std::vector<Bookmark> next, Notify notify = Notify::onChange);
    std::size_t liveCount() const;
    void load();
    std::int64_t fileLimit() const { return file_ ? file_->maximumBytes() : maximumFileBytes; }

    std::optional<AtomicJSONFile> file_;
    Clock clock_;
    Observable<std::vector<Bookmark>> records_;
    Observable<std::optional<std::string>> warning_;
    bool writable_ = true;
    std::function<void()> didChange_;
    std::shared_ptr<BookmarkFileWriter> writer_;
    // Held weakly by the writer's failure callback.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace norvale
