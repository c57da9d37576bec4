#pragma once

// Pasting a picture: WebKitGTK's own paste hands the page no image from the clipboard, so the
// shell takes Ctrl+V (and Shift+Insert) itself. When the clipboard offers a PNG, the page's
// focused element gets a paste event carrying it as a file, as a browser's paste does; when
// the page does not take it, or there is no picture, the web view pastes as it always does.

#include <webkit2/webkit2.h>

#include <memory>

namespace webview_shell {

class ImagePaste final : public std::enable_shared_from_this<ImagePaste> {
 public:
  explicit ImagePaste(WebKitWebView* view);
  // The view is going: answers that arrive later are dropped.
  void detach() { view_ = nullptr; }

  // From the view's key-press-event: whether the key was a paste, now taken by the shell.
  bool on_key(const GdkEventKey& key);

 private:
  void on_targets(GdkAtom* targets, gint count);
  void on_image(GtkSelectionData* data);
  void native_paste();

  WebKitWebView* view_;
};

}  // namespace webview_shell
