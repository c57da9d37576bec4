/*
 * Shows a page's script dialog as a GTK message box and passes the user's answer back to WebKit.
 * show_script_dialog builds the box and returns without waiting; the answer is given later by
 * PendingDialog, which lives in the box's response handler and holds a reference to the dialog.
 * Its destructor answers too, so a box destroyed without a response, as when its parent window
 * goes, counts as cancelled and the page is not left waiting.
 */
#include "script_dialog.hpp"

#include <utility>

#include "signal_connection.hpp"

namespace webview_shell {

namespace {
// Holds the page's dialog until the box is answered, then answers it once.
class PendingDialog {
 public:
  PendingDialog(WebKitScriptDialog* asked, GtkEntry* entry) : dialog_(webkit_script_dialog_ref(asked)), entry_(entry) {}
  // The handler is moved on its way into the signal connection; the emptied source has nothing to
  // answer when it is destroyed.
  PendingDialog(PendingDialog&& other) noexcept
      : dialog_(std::exchange(other.dialog_, nullptr)), entry_(other.entry_) {}
  PendingDialog(const PendingDialog&) = delete;
  PendingDialog& operator=(const PendingDialog&) = delete;
  PendingDialog& operator=(PendingDialog&&) = delete;
  ~PendingDialog() { finish(false); }

  // The answer has to be set before the close, which lets the page go on. Later calls find dialog_
  // null and do nothing.
  void finish(bool accepted) {
    if (!dialog_) return;
    switch (webkit_script_dialog_get_dialog_type(dialog_)) {
      case WEBKIT_SCRIPT_DIALOG_CONFIRM:
      case WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM:
        webkit_script_dialog_confirm_set_confirmed(dialog_, accepted);
        break;
      case WEBKIT_SCRIPT_DIALOG_PROMPT:
        // A prompt that is not accepted answers null: no text is set.
        if (accepted) webkit_script_dialog_prompt_set_text(dialog_, gtk_entry_get_text(entry_));
        break;
      case WEBKIT_SCRIPT_DIALOG_ALERT:
        break;
    }
    webkit_script_dialog_close(dialog_);
    webkit_script_dialog_unref(std::exchange(dialog_, nullptr));
  }

 private:
  WebKitScriptDialog* dialog_;
  // Owned by the box and read only on acceptance, so the destructor's cancel does not touch an
  // entry that may be gone.
  GtkEntry* entry_;  // prompt() only
};
}  // namespace

gboolean show_script_dialog(GtkWindow* parent, WebKitScriptDialog* dialog, const ScriptDialogLabels& labels) {
  const WebKitScriptDialogType type = webkit_script_dialog_get_dialog_type(dialog);
  // The message is the page's text, so it goes in through %s and not as the format itself.
  GtkWidget* box = gtk_message_dialog_new(parent, GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                                          type == WEBKIT_SCRIPT_DIALOG_ALERT ? GTK_MESSAGE_INFO : GTK_MESSAGE_QUESTION,
                                          GTK_BUTTONS_NONE, "%s", webkit_script_dialog_get_message(dialog));
  auto* window = GTK_WINDOW(box);
  const gchar* title = parent ? gtk_window_get_title(parent) : nullptr;
  gtk_window_set_title(window, title ? title : "");
  if (type != WEBKIT_SCRIPT_DIALOG_ALERT) gtk_dialog_add_button(GTK_DIALOG(box), labels.cancel.c_str(), GTK_RESPONSE_CANCEL);
  gtk_dialog_add_button(GTK_DIALOG(box), labels.ok.c_str(), GTK_RESPONSE_OK);
  gtk_dialog_set_default_response(GTK_DIALOG(box), GTK_RESPONSE_OK);

  GtkEntry* entry = nullptr;
  if (type == WEBKIT_SCRIPT_DIALOG_PROMPT) {
    entry = GTK_ENTRY(gtk_entry_new());
    gtk_entry_set_text(entry, webkit_script_dialog_prompt_get_default_text(dialog));
    // Enter in the field triggers the default response, OK.
    gtk_entry_set_activates_default(entry, TRUE);
    gtk_box_pack_end(GTK_BOX(gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(box))), GTK_WIDGET(entry), FALSE,
                     FALSE, 0);
  }
  // Answered once: by a button, Escape, or the box's own close button (which count as cancel).
  connect_for_life(GTK_DIALOG(box), "response",
                   [pending = PendingDialog(dialog, entry)](GtkDialog* answered, gint response) mutable {
                     // Must come before the destroy, which takes the entry whose text finish
                     // reads.
                     pending.finish(response == GTK_RESPONSE_OK);
                     gtk_widget_destroy(GTK_WIDGET(answered));
                   });
  gtk_widget_show_all(box);
  return TRUE;
}

}  // namespace webview_shell
