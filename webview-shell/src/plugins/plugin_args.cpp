/*
 * Parses and checks plugin arguments, returning failures as values whose text names the command
 * and the reason.
 */
#include "plugin_args.hpp"

namespace webview_shell {

namespace {
std::string invalid(std::string_view command, std::string_view reason) {
  return "invalid args for command " + std::string(command) + ": " + std::string(reason);
}
}  // namespace

Result<nlohmann::json> plugin_args(std::string_view command, std::string_view args_json) {
  // With exceptions turned off, malformed JSON gives a discarded value. That is not an object, so
  // it meets the same refusal as valid JSON of another type, such as "[]".
  auto args = nlohmann::json::parse(args_json, nullptr, false);
  if (!args.is_object()) return unexpected(invalid(command, "expected an object"));
  return args;
}

Result<std::string> text_arg(std::string_view command, const nlohmann::json& args, const char* key) {
  auto found = args.find(key);
  // An empty string passes; only the type is checked.
  if (found == args.end() || !found->is_string()) {
    return unexpected(invalid(command, "`" + std::string(key) + "` must be text"));
  }
  return found->get<std::string>();
}

}  // namespace webview_shell
