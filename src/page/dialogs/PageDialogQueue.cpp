/*
 * Gives each window a queue of dialogs and runs it one sheet at a time. showPageDialog finds or
 * makes the window's queue and adds the dialog; showNext starts it, and the end of its sheet
 * clears showing_ and calls showNext again. When nothing waits, the queue takes itself out of the
 * shared map. Sheet callbacks hold the queue weakly, so they do not prolong its life.
 */
#include "page/dialogs/PageDialogQueue.hpp"

#include <deque>
#include <map>

namespace norvale {

namespace {

class WindowDialogQueue;
using Queues = std::map<std::weak_ptr<SheetHost>, std::shared_ptr<WindowDialogQueue>, std::owner_less<>>;

// Keyed by the window's host, held weakly: the key keeps its identity after
// the host is gone, so a new window never finds an old queue.
Queues& queues() {
    static Queues all;
    return all;
}

class WindowDialogQueue : public std::enable_shared_from_this<WindowDialogQueue> {
public:
    explicit WindowDialogQueue(std::weak_ptr<SheetHost> window) : window_(std::move(window)) {}

    void add(PageDialog dialog) {
        waiting_.push_back(std::move(dialog));
        showNext();
    }

    std::size_t waiting() const { return waiting_.size(); }

private:
    void showNext() {
        if (showing_) return;
        // The erase at the end can drop the map's reference to this queue; this one keeps the
        // members valid until the return.
        const auto keepAlive = shared_from_this();
        while (!waiting_.empty()) {
            const auto window = window_.lock();
            if (!window || window->isClosed()) {
                answerAllNeutrally();
                break;
            }
            // Set before the sheet begins, because the sheet may end within the call and its
            // callback then clears the flag.
            showing_ = true;
            PageDialog dialog = std::move(waiting_.front());
            waiting_.pop_front();
            const std::weak_ptr<WindowDialogQueue> weakSelf = keepAlive;
            if (dialog.showOwnSheet) {
                dialog.showOwnSheet(*window, [weakSelf] {
                    if (auto self = weakSelf.lock()) {
                        self->showing_ = false;
                        self->showNext();
                    }
                });
                if (showing_) return;
                continue;
            }
            // The callback is made before beginAlert returns the sheet, so it reads the sheet
            // through this holder, filled afterwards. Without a live sheet the reply carries the
            // response alone.
            auto sheet = std::make_shared<std::weak_ptr<Sheet>>();
            *sheet = window->beginAlert(dialog.alert, [weakSelf, sheet, answer = std::move(dialog.answer)](int r) {
                PageDialogReply reply;
                reply.response = r;
                if (auto shown = sheet->lock()) {
                    reply.fieldTexts = shown->fieldTexts();
                    reply.checkBoxOn = shown->checkBoxOn();
                }
                // showing_ is still true here, so a dialog that the answer adds goes behind those
                // already waiting.
                if (answer) answer(reply);
                if (auto self = weakSelf.lock()) {
                    self->showing_ = false;
                    self->showNext();
                }
            });
            // A sheet that ended at once (the window went meanwhile) leaves
            // the next one to this loop.
            if (showing_) return;
        }
        queues().erase(window_);
    }

    void answerAllNeutrally() {
        auto waiting = std::move(waiting_);
        waiting_.clear();
        for (auto& dialog : waiting)
            if (dialog.answer) dialog.answer(PageDialogReply{});
    }

    std::weak_ptr<SheetHost> window_;
    std::deque<PageDialog> waiting_;
    bool showing_ = false;
};

}  // namespace

void showPageDialog(const std::shared_ptr<SheetHost>& window, PageDialog dialog) {
    if (!window || window->isClosed()) {
        if (dialog.answer) dialog.answer(PageDialogReply{});
        return;
    }
    auto& queue = queues()[window];
    if (!queue) queue = std::make_shared<WindowDialogQueue>(window);
    // add can end in erasing the map entry, which would leave `queue` dangling.
    const auto keepAlive = queue;
    keepAlive->add(std::move(dialog));
}

// The shown dialog has already left waiting_: one sheet up and two behind it give 2.
std::size_t waitingPageDialogs(const SheetHost& window) {
    for (const auto& [host, queue] : queues())
        if (host.lock().get() == &window) return queue->waiting();
    return 0;
}

}  // namespace norvale
