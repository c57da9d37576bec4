// The save dialog: GtkFileChooserNative, which uses the desktop's file-chooser portal where
// there is one.

#include <gtk/gtk.h>

#include <webview_shell/platform.hpp>

#include "glib_string.hpp"
#include "gobject_ref.hpp"
#include "signal_connection.hpp"

namespace webview_shell {

namespace {
// The dialog belongs to the window the user is working in.
GtkWindow* active_window() {
  // Stays null when none of the program's windows is active; the dialog then has no parent.
  GtkWindow* active = nullptr;
  GList* windows = gtk_window_list_toplevels();
  for (GList* item = windows; item; item = item->next) {
    auto* window = static_cast<GtkWindow*>(item->data);
    if (gtk_window_is_active(window)) active = window;
  }
  // Frees the list only; the windows belong to GTK.
  g_list_free(windows);
  return active;
}

class GtkSaveDialog final : public SaveDialog {
 public:
  explicit GtkSaveDialog(App& app) : app_(app) {}

  // The GTK work is posted, and on_done is called from the response handler. The parent is
  // whichever window is active when the posted task runs, not when pick was called.
  void pick(SaveDialogOptions options, std::function<void(std::optional<std::filesystem::path>)> on_done) override {
    app_.post([options = std::move(options), on_done = std::move(on_done)]() mutable {
      GtkFileChooserNative* dialog = gtk_file_chooser_native_new(options.title.c_str(), active_window(),
                                                                 GTK_FILE_CHOOSER_ACTION_SAVE, nullptr, nullptr);
      auto* chooser = reinterpret_cast<GtkFileChooser*>(dialog);
      // The user is asked before an existing file is accepted, so the path given to on_done may
      // name one they agreed to replace.
      gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
      gtk_file_chooser_set_current_name(chooser, options.suggested_name.c_str());
      // The dialog keeps itself until it is answered.
      connect_for_life(dialog, "response",
                       [on_done = std::move(on_done), self = GObjectRef<GtkFileChooserNative>::adopt(dialog)](
                           GtkFileChooserNative* answered, gint response) mutable {
                         // Stays empty on cancel, and also on accept when the choice has no local
                         // path, for which GTK gives null.
                         std::optional<std::filesystem::path> chosen;
                         if (response == GTK_RESPONSE_ACCEPT) {
                           GlibString file(gtk_file_chooser_get_filename(reinterpret_cast<GtkFileChooser*>(answered)));
                           if (file) chosen = std::filesystem::path(file.get());
                         }
                         on_done(std::move(chosen));
                         // Breaks the cycle: otherwise the handler's reference would keep the
                         // dialog, and the dialog its handler, for good.
                         self.reset();
                       });
      gtk_native_dialog_show(reinterpret_cast<GtkNativeDialog*>(dialog));
    });
  }

 private:
  App& app_;
};
}  // namespace

std::shared_ptr<SaveDialog> make_system_save_dialog(App& app) { return std::make_shared<GtkSaveDialog>(app); }

}  // namespace webview_shell
