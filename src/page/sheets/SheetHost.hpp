#pragma once

// Sheets: modal dialogs transient for a browser window, at most one at a time
// per window, counted so that commands and page requests can check whether a
// sheet is attached. Logic tests stand in their own host and answer the
// alerts themselves. Main thread only.

#include <cairomm/surface.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

typedef struct _GtkWindow GtkWindow;

namespace norvale {

// A text field below an alert's texts.
struct SheetTextField {
    enum class Kind { plain, secret };
    Kind kind = Kind::plain;
    std::string text;
    std::string placeholder;
    friend bool operator==(const SheetTextField&, const SheetTextField&) = default;
};

// A picture below an alert's texts, shown at `side` pixels square.
struct SheetPicture {
    Cairo::RefPtr<Cairo::ImageSurface> bitmap;
    int side = 0;
    std::string accessibleLabel;
    friend bool operator==(const SheetPicture&, const SheetPicture&) = default;
};

// An alert: a message, an informative text and its buttons in order; the
// first button is the default. Text fields and a check box (off at first)
// go below the texts when given.
struct SheetAlert {
    std::string message;
    std::string informativeText;
    std::vector<std::string> buttons;
    std::vector<SheetTextField> fields = {};
    std::optional<std::string> checkBox = std::nullopt;
    std::optional<SheetPicture> picture = std::nullopt;
    // What closing the sheet by its frame or Escape answers; the last button
    // when none.
    std::optional<int> closeResponse = std::nullopt;
    friend bool operator==(const SheetAlert&, const SheetAlert&) = default;
};

// What a sheet ends with: the button chosen, counted from the first, or the
// abort its owner asks for.
namespace sheetresponse {
inline constexpr int firstButton = 1000;
inline constexpr int secondButton = 1001;
inline constexpr int abort = -1001;
}  // namespace sheetresponse

// A sheet that is up. It lives while it is shown, so owners hold it weakly.
class Sheet {
public:
    virtual ~Sheet() = default;
    // Ends the sheet as if it had been answered with `response`.
    virtual void end(int response) = 0;
    // What the fields held and whether the check box was on, as the sheet
    // ended (or now, while it is up).
    virtual std::vector<std::string> fieldTexts() const { return {}; }
    virtual bool checkBoxOn() const { return false; }
};

// The window sheets go on.
class SheetHost {
public:
    SheetHost() = default;
    SheetHost(const SheetHost&) = delete;
    SheetHost& operator=(const SheetHost&) = delete;
    virtual ~SheetHost() = default;

    bool hasAttachedSheet() const { return *attached_ > 0; }
    // The window is closing or gone: a sheet begun now ends at once with the
    // abort response.
    bool isClosed() const { return closed_; }

    // Counts a sheet as attached while the token lives, for dialogs that are
    // built elsewhere (file and application choosers).
    class Attachment {
    public:
        Attachment(const Attachment&) = delete;
        Attachment& operator=(const Attachment&) = delete;
        ~Attachment();

    private:
        friend class SheetHost;
        explicit Attachment(std::weak_ptr<int> count) : count_(std::move(count)) {}
        std::weak_ptr<int> count_;
    };
    std::unique_ptr<Attachment> attachSheet();

    // Begins the alert as a sheet. `ended` is called once, on the main thread,
    // with the response, and the sheet counts as attached until then.
    virtual std::shared_ptr<Sheet> beginAlert(const SheetAlert& alert, std::function<void(int response)> ended) = 0;

    // The GTK window, for dialogs that need one; none for a stand-in host.
    virtual GtkWindow* window() const { return nullptr; }

protected:
    void markClosed() { closed_ = true; }

private:
    std::shared_ptr<int> attached_ = std::make_shared<int>(0);
    bool closed_ = false;
};

// The host of a GTK window: one per window, made on first use and gone with
// the window, so holding it weakly tells whether the window still exists.
// When the window is destroyed its sheets end with the abort response.
std::shared_ptr<SheetHost> sheetHostFor(GtkWindow* window);

}  // namespace norvale
