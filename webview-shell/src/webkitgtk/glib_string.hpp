#pragma once

// A string that a GLib call allocated for its caller: freed with g_free.

#include <glib.h>

#include <memory>

namespace webview_shell {

struct GFree {
  void operator()(gchar* text) const { g_free(text); }
};

// May hold null, as many such calls return for nothing.
using GlibString = std::unique_ptr<gchar, GFree>;

}  // namespace webview_shell
