/*
 * Runs a native file chooser modal to a window and delivers its answer at most once. A
 * heap-allocated record keeps the chooser, the attachment and the callback together, and both
 * signal handlers receive it as a bare pointer. Whichever signal comes first, the chooser's
 * response or the parent's destruction, goes through finish, which disconnects the other and frees
 * the record.
 */
#include "page/sheets/FilePanelSheet.hpp"

#include "foundation/CallbackData.hpp"

namespace norvale {

namespace {

// One panel on screen. It ends with the panel's answer, or without one when
// its window goes first.
struct FilePanelSheet {
    std::unique_ptr<SheetHost::Attachment> attachment;
    GObjectHolder<GtkFileChooserNative> panel;
    std::function<void(std::vector<GObjectHolder<GFile>>)> answered;
    // Held weakly: a window that goes must be able to finalize, which is
    // when it tells its holders that it is gone.
    GWeakRef parent{};
    gulong parentDestroyed = 0;

    // Takes the record back first, so it is freed on return. Both handlers are disconnected before
    // the chooser is destroyed, so neither can reach finish again with a freed pointer.
    static void finish(FilePanelSheet* sheet, std::vector<GObjectHolder<GFile>> files) {
        auto owned = CallbackData<FilePanelSheet>::take(sheet);
        g_signal_handlers_disconnect_by_data(sheet->panel.get(), sheet);
        // A strong reference just for the disconnect; null when the parent is already gone, and
        // its handler with it.
        if (auto parent = GObjectHolder<GObject>::adopt(static_cast<GObject*>(g_weak_ref_get(&sheet->parent))))
            g_signal_handler_disconnect(parent.get(), sheet->parentDestroyed);
        g_weak_ref_clear(&sheet->parent);
        gtk_native_dialog_destroy(GTK_NATIVE_DIALOG(sheet->panel.get()));
        // Released before the callback, so code there finds this sheet no longer counted.
        sheet->attachment.reset();
        if (auto answered = std::move(sheet->answered)) answered(std::move(files));
    }
};

}  // namespace

void showFilePanelSheet(std::unique_ptr<SheetHost::Attachment> attachment, GtkWindow* parent,
                        GObjectHolder<GtkFileChooserNative> panel,
                        std::function<void(std::vector<GObjectHolder<GFile>>)> answered) {
    auto owned =
        std::make_unique<FilePanelSheet>(FilePanelSheet{std::move(attachment), std::move(panel), std::move(answered)});
    FilePanelSheet* sheet = owned.get();
    // Set up only now that the record has its final address, because GLib tracks a weak reference
    // by where it lies.
    g_weak_ref_init(&sheet->parent, parent);
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(sheet->panel.get()), TRUE);
    g_signal_connect(sheet->panel.get(), "response",
                     G_CALLBACK(+[](GtkNativeDialog* panel, int response, gpointer data) {
                         std::vector<GObjectHolder<GFile>> files;
                         // Any other response leaves the list empty, which is how a dismissal
                         // reaches the callback.
                         if (response == GTK_RESPONSE_ACCEPT) {
                             auto chosen =
                                 GObjectHolder<GListModel>::adopt(gtk_file_chooser_get_files(GTK_FILE_CHOOSER(panel)));
                             for (guint i = 0; chosen && i < g_list_model_get_n_items(chosen.get()); ++i)
                                 files.push_back(
                                     GObjectHolder<GFile>::adopt(G_FILE(g_list_model_get_item(chosen.get(), i))));
                         }
                         FilePanelSheet::finish(static_cast<FilePanelSheet*>(data), std::move(files));
                     }),
                     sheet);
    sheet->parentDestroyed = g_signal_connect(parent, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                                                  FilePanelSheet::finish(static_cast<FilePanelSheet*>(data), {});
                                              }),
                                              sheet);
    // The panel's answer or the window's going ends the sheet and frees it.
    CallbackData<FilePanelSheet>::give(std::move(owned));
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(sheet->panel.get()));
}

}  // namespace norvale
