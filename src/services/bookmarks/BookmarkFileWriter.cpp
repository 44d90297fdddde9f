/*
 * Saves the bookmark text on a worker thread, one write at a time. write() replaces pending_ and
 * starts a task unless one is running; the task's answer comes back on the main loop in
 * finished(), which starts the next write if a text is waiting. flush() waits for the worker
 * itself, not for its answer, and saves the waiting text on the calling thread.
 */
#include "services/bookmarks/BookmarkFileWriter.hpp"

#include "foundation/GObjectHolder.hpp"

#include <gio/gio.h>

#include <condition_variable>
#include <mutex>

namespace norvale {

// Held by the worker as well, so a write under way can finish after the writer is gone. This
// running ends with the save, while the writer's running_ lasts until the answer is handled or
// flush() clears it.
struct BookmarkFileWriter::Shared {
    explicit Shared(AtomicJSONFile f) : file(std::move(f)) {}
    const AtomicJSONFile file;
    std::mutex mutex;
    std::condition_variable changed;
    bool running = false;
};

std::shared_ptr<BookmarkFileWriter> BookmarkFileWriter::create(AtomicJSONFile file) {
    return std::shared_ptr<BookmarkFileWriter>(new BookmarkFileWriter(std::move(file)));
}

BookmarkFileWriter::BookmarkFileWriter(AtomicJSONFile file) : shared_(std::make_shared<Shared>(std::move(file))) {}

void BookmarkFileWriter::write(std::string text) {
    pending_ = std::move(text);
    if (!running_) startNext();
}

void BookmarkFileWriter::startNext() {
    struct Work {
        std::shared_ptr<Shared> shared;
        std::string text;
    };
    struct Answer {
        std::weak_ptr<BookmarkFileWriter> writer;
        unsigned generation;
    };
    running_ = true;
    ++generation_;
    {
        std::lock_guard<std::mutex> lock(shared_->mutex);
        shared_->running = true;
    }
    auto task = GObjectHolder<GTask>::adopt(g_task_new(
        nullptr, nullptr,
        [](GObject*, GAsyncResult* result, gpointer data) {
            std::unique_ptr<Answer> answer(static_cast<Answer*>(data));
            std::unique_ptr<std::exception_ptr> error(
                static_cast<std::exception_ptr*>(g_task_propagate_pointer(G_TASK(result), nullptr)));
            if (auto writer = answer->writer.lock()) writer->finished(answer->generation, error ? *error : nullptr);
        },
        new Answer{weak_from_this(), generation_}));
    g_task_set_task_data(task.get(), new Work{shared_, std::move(*pending_)},
                         [](gpointer data) { delete static_cast<Work*>(data); });
    pending_.reset();
    g_task_run_in_thread(task.get(), [](GTask* task, gpointer, gpointer data, GCancellable*) {
        auto* work = static_cast<Work*>(data);
        auto* error = new std::exception_ptr();
        try {
            work->shared->file.saveText(work->text);
        } catch (...) {
            *error = std::current_exception();
        }
        {
            // Cleared only after the save, so a flush() that sees false never writes the file
            // alongside the worker. Changing it under the mutex keeps the waiting thread from
            // missing the wake-up.
            std::lock_guard<std::mutex> lock(work->shared->mutex);
            work->shared->running = false;
        }
        work->shared->changed.notify_all();
        g_task_return_pointer(task, error, [](gpointer p) { delete static_cast<std::exception_ptr*>(p); });
    });
}

void BookmarkFileWriter::finished(unsigned generation, std::exception_ptr error) {
    // If write 1 is running and flush() waits for it, generation_ becomes 2 and the answer
    // carrying 1 is dropped here. Otherwise it could clear running_ while a later write is still
    // under way.
    if (generation != generation_) return;
    running_ = false;
    if (error && failed) {
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& e) {
            failed(e);
        } catch (...) {
        }
    }
    // running_ was cleared before failed ran, so a write() made inside that callback has already
    // started and emptied pending_, and nothing is started twice.
    if (pending_) startNext();
}

void BookmarkFileWriter::flush() {
    {
        std::unique_lock<std::mutex> lock(shared_->mutex);
        shared_->changed.wait(lock, [&] { return !shared_->running; });
    }
    // The answer of the write just waited for changes nothing any more.
    running_ = false;
    ++generation_;
    if (!pending_) return;
    const std::string text = std::move(*pending_);
    pending_.reset();
    try {
        shared_->file.saveText(text);
    } catch (const std::exception& e) {
        if (failed) failed(e);
    }
}

}  // namespace norvale
