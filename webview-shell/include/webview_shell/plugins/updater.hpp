#pragma once

// "updater": "check" answers null or {"version", "currentVersion"}; "download_and_install"
// takes {"onEvent": event name}, emits each progress event under that name as
// {"event": "Started", "data": {"contentLength"}}, {"event": "Progress", "data":
// {"chunkLength"}} or {"event": "Finished"}, and answers null once installed.

#include <memory>

#include <webview_shell/plugin.hpp>
#include <webview_shell/updater.hpp>

namespace webview_shell {

std::unique_ptr<Plugin> updater_plugin(std::shared_ptr<Updater> updater);

}  // namespace webview_shell
