#pragma once

// The shell's own parts (message boxes, the open list of a select, the file chooser) follow
// the colour scheme of the page in the window: a script reports the root element's computed
// `color-scheme` whenever it may have changed, and the shell sets the toolkit's dark preference.

#include <optional>
#include <string_view>

namespace webview_shell {

inline constexpr const char* color_scheme_handler_name = "webviewShellColorScheme";

// Injected at document start into the top frame. Posts the computed value once the page has
// loaded and after every change of the root element's attributes (a theme switch).
extern const char* const color_scheme_script;

// Whether a computed `color-scheme` asks for the dark variant: its first scheme that the
// shell knows decides ("dark light" is dark, "light dark" and "normal" are light). Nothing
// for a value that is not a short text of keywords.
std::optional<bool> prefers_dark(std::string_view computed);

}  // namespace webview_shell
