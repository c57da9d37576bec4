/*
 * Holds the script that reports the page's computed colour scheme and the function that reads such
 * a report. The text comes from the page, so prefers_dark bounds its length and its alphabet.
 */
#include "color_scheme.hpp"

namespace webview_shell {

// The handler name inside the literal must stay equal to color_scheme_handler_name, or the script
// returns without reporting. `last` starts as null, so the first value is posted and repeats are
// dropped.
const char* const color_scheme_script = R"JS((() => {
  const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.webviewShellColorScheme;
  if (!handler) return;
  let last = null;
  const report = () => {
    const root = document.documentElement;
    if (!root) return;
    const scheme = getComputedStyle(root).colorScheme || 'normal';
    if (scheme === last) return;
    last = scheme;
    handler.postMessage(scheme);
  };
  const watch = () => {
    new MutationObserver(report).observe(document.documentElement, { attributes: true });
    report();
  };
  if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', watch, { once: true });
  else watch();
  // Stylesheets that arrive after the document was parsed can set it too.
  window.addEventListener('load', report, { once: true });
})();)JS";

// "only dark" skips the unknown "only" and returns true; "Dark" gives nothing because of its
// capital. An empty text, or one of unknown keywords alone, counts as light. Words after the
// deciding one are not looked at.
std::optional<bool> prefers_dark(std::string_view computed) {
  if (computed.size() > 64) return std::nullopt;
  std::size_t at = 0;
  while (at < computed.size()) {
    while (at < computed.size() && computed[at] == ' ') ++at;
    std::size_t end = at;
    while (end < computed.size() && computed[end] != ' ') ++end;
    const std::string_view word = computed.substr(at, end - at);
    if (word == "dark") return true;
    if (word == "light" || word == "normal") return false;
    for (char c : word) {
      if (!((c >= 'a' && c <= 'z') || c == '-')) return std::nullopt;
    }
    at = end;
  }
  return false;
}

}  // namespace webview_shell
