#pragma once

#include <string_view>

namespace webview_shell {

// The content type of a file by the extension of its path; "application/octet-stream" for
// any other.
std::string_view mime_type_for(std::string_view path);

}  // namespace webview_shell
