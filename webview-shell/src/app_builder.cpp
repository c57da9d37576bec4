/*
 * Gathers what the hosting program configures before the application runs. Setters move their
 * argument in and return the builder, so calls chain; plugins and schemes accumulate in call
 * order, while a repeated setup, invoke_handler or page_global replaces the earlier value.
 */
#include <webview_shell/app_builder.hpp>

namespace webview_shell {

AppBuilder::AppBuilder() : state_(std::make_shared<ManagedState>()) {}

AppBuilder& AppBuilder::plugin(std::unique_ptr<Plugin> plugin) {
  plugins_.push_back(std::move(plugin));
  return *this;
}

AppBuilder& AppBuilder::async_uri_scheme(std::string scheme, AsyncSchemeHandler handler, SchemeOptions options) {
  schemes_.push_back(Scheme{std::move(scheme), std::move(handler), options});
  return *this;
}

AppBuilder& AppBuilder::setup(SetupHook hook) {
  setup_ = std::move(hook);
  return *this;
}

AppBuilder& AppBuilder::invoke_handler(InvokeHandler handler) {
  invoke_handler_ = std::move(handler);
  return *this;
}

AppBuilder& AppBuilder::page_global(std::string name) {
  page_global_ = std::move(name);
  return *this;
}

}  // namespace webview_shell
