#pragma once

// The page's requests that wait for the person: files, sign-in, camera,
// microphone and location, alert, confirm and prompt. A window shows
// one of them at a time; the others wait in the order they came. Each
// request is answered exactly once: by its sheet, or with its neutral answer
// when its window is closed or gone before or while it waits. Main thread
// only.

#include "page/sheets/SheetHost.hpp"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace norvale {

// How a page dialog's sheet ended. A sheet that was never shown, or that its
// window took down, ends with the abort response, which every dialog reads
// as its neutral answer.
struct PageDialogReply {
    int response = sheetresponse::abort;
    std::vector<std::string> fieldTexts;
    bool checkBoxOn = false;

    bool choseFirstButton() const { return response == sheetresponse::firstButton; }
};

struct PageDialog {
    SheetAlert alert;
    // Called exactly once.
    std::function<void(const PageDialogReply&)> answer;
    // A sheet of its own in place of the alert (the page's file panel), shown
    // when its turn comes; it calls `finished` once, when it ends, and answers
    // the page itself. A dialog that never gets its turn is answered neutrally
    // through `answer` instead.
    std::function<void(SheetHost& window, std::function<void()> finished)> showOwnSheet = nullptr;
};

// Shows the dialog on the window once the window's earlier page dialogs are
// answered; answers it neutrally at once when there is no open window.
void showPageDialog(const std::shared_ptr<SheetHost>& window, PageDialog dialog);

// How many page dialogs of the window are waiting behind the one shown.
std::size_t waitingPageDialogs(const SheetHost& window);

}  // namespace norvale
