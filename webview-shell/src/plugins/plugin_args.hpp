#pragma once

// Reading a plugin command's argument object.

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include <webview_shell/result.hpp>

namespace webview_shell {

// The argument object, or the invalid-arguments text naming the command.
Result<nlohmann::json> plugin_args(std::string_view command, std::string_view args_json);
// A text member of the object; the invalid-arguments text when it is missing or not text.
Result<std::string> text_arg(std::string_view command, const nlohmann::json& args, const char* key);

}  // namespace webview_shell
