#pragma once

// The page's alert(), confirm() and prompt() as the shell's own boxes: modal to the page's
// window, titled like it, with the program's button labels. The page waits until the box is
// answered; the main loop keeps running meanwhile.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <webview_shell/app_builder.hpp>

namespace webview_shell {

// On the main thread, from the web view's "script-dialog" signal. Gives TRUE when the box was
// shown (every kind of script dialog is).
gboolean show_script_dialog(GtkWindow* parent, WebKitScriptDialog* dialog, const ScriptDialogLabels& labels);

}  // namespace webview_shell
