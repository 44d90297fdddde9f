/*
 * Carries one heap-allocated Work to a GTask thread and back: the thread fills in either records
 * or an exception, and the completion callback hands the reading to the caller. The caller then
 * passes it to finishBookmarkImport(), which touches the store. Failures travel as an
 * exception_ptr and become text in that second step.
 */
#include "panels/bookmarks/BookmarkImportFlow.hpp"

#include "foundation/Errors.hpp"
#include "foundation/GObjectHolder.hpp"
#include "foundation/Language.hpp"
#include "foundation/Messages.hpp"
#include "services/bookmarks/BookmarkStore.hpp"

#include <gio/gio.h>

#include <memory>

namespace norvale {

namespace {

// Rethrows to find the type of the error. A std::exception gets its own description; another type
// falls through to the general sentence.
std::string describe(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return errorDescription(e);
    } catch (...) {
    }
    return localizedText("The file could not be read.", "Dosya okunamadı.");
}

}  // namespace

void readBookmarkImportFile(std::string path, std::function<void(BookmarkImportReading)> done) {
    struct Work {
        std::string path;
        BookmarkImportReading reading;
    };
    struct Answer {
        std::function<void(BookmarkImportReading)> done;
    };
    // The holder may drop its reference when this function returns, because GTask keeps the task
    // alive until its callback has run.
    auto task = GObjectHolder<GTask>::adopt(g_task_new(
        nullptr, nullptr,
        [](GObject*, GAsyncResult* result, gpointer data) {
            std::unique_ptr<Answer> answer(static_cast<Answer*>(data));
            // Propagating the pointer passes ownership to this callback, so the unique_ptr frees
            // the Work and the deleter given to g_task_return_pointer() does not run as well.
            std::unique_ptr<Work> work(static_cast<Work*>(g_task_propagate_pointer(G_TASK(result), nullptr)));
            if (work && answer->done) answer->done(std::move(work->reading));
        },
        new Answer{std::move(done)}));
    // No destroy function here: the same Work is also the task's result, and a second owner would
    // free it twice.
    g_task_set_task_data(task.get(), new Work{std::move(path), {}}, nullptr);
    g_task_run_in_thread(task.get(), [](GTask* task, gpointer, gpointer data, GCancellable*) {
        auto* work = static_cast<Work*>(data);
        // An exception must not escape into GLib's C code, so whatever is thrown is kept in the
        // reading.
        try {
            work->reading.records = BookmarkStore::parseImport(BookmarkStore::readImportFile(work->path));
        } catch (...) {
            work->reading.error = std::current_exception();
        }
        // The work itself is the answer; the main loop frees it.
        g_task_return_pointer(task, work, [](gpointer p) { delete static_cast<Work*>(p); });
    });
}

std::string finishBookmarkImport(BookmarkStore& store, BookmarkImportReading reading) {
    if (reading.error) return describe(reading.error);
    try {
        return bookmarksImportedMessage(static_cast<long long>(store.importRecords(reading.records)));
    } catch (...) {
        return describe(std::current_exception());
    }
}

std::string bookmarksUnavailableMessage() {
    return localizedText("Bookmarks are not available in this window.", "Yer imleri bu pencerede kullanılamıyor.");
}

std::string bookmarkImportChooserMessage() {
    return localizedText(
        "Choose an HTML bookmark export of another browser, or a Chrome Bookmarks JSON file.",
        "Başka bir tarayıcının HTML yer imi dışa aktarımını veya Chrome Bookmarks JSON dosyasını seçin.");
}

}  // namespace norvale
