#pragma once

// The custom schemes of the web context: the application's own files, answered at once,
// and the asynchronous schemes, whose responders may answer later from any thread.

#include <webkit2/webkit2.h>

#include <memory>
#include <string>
#include <vector>

#include <webview_shell/app.hpp>
#include <webview_shell/assets.hpp>
#include <webview_shell/scheme.hpp>

#include "main_thread_queue.hpp"

namespace webview_shell {

// Both kinds are registered secure and CORS-enabled.
void register_asset_scheme(WebKitWebContext* context, const std::string& scheme,
                           std::shared_ptr<const AssetSource> assets, std::vector<Header> extra_headers);
void register_async_scheme(WebKitWebContext* context, const std::string& scheme, App& app, AsyncSchemeHandler handler,
                           std::shared_ptr<MainThreadQueue> queue);

}  // namespace webview_shell
