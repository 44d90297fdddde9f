#pragma once

// The preview of a local file that is neither text nor a web page: an image
// as a picture, scaled down to fit and never up; anything else (or an image
// that does not decode) as its type's icon with the file's name and the
// type's description. A document's new revision makes a new preview.

#include "foundation/GObjectHolder.hpp"

#include <gtkmm/box.h>
#include <gtkmm/picture.h>

#include <gio/gio.h>

#include <string>

namespace norvale {

class DocumentNotice;

class DocumentPreview : public Gtk::Box {
public:
    explicit DocumentPreview(const std::string& fileURL);
    ~DocumentPreview() override;

    enum class Shown { loading, picture, summary };
    Shown shown() const { return shown_; }
    // Null unless a picture is shown.
    Gtk::Picture* picture() { return picture_; }
    // Null unless the summary is shown.
    DocumentNotice* summary() { return summary_; }

    // Images are decoded at most this many pixels wide and tall.
    static constexpr int maximumImageSide = 8192;
    static constexpr int summaryIconSize = 64;

private:
    void decodeImage(const std::string& path);
    void showPicture(GdkTexture* texture);
    void showSummary();

    GObjectHolder<GFile> file_;
    std::string contentType_;
    Shown shown_ = Shown::loading;
    Gtk::Picture* picture_ = nullptr;
    DocumentNotice* summary_ = nullptr;
    GObjectHolder<GCancellable> cancellable_ = GObjectHolder<GCancellable>::adopt(g_cancellable_new());
};

}  // namespace norvale
