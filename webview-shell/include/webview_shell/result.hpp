#pragma once

// Fallible shell operations give a value or a plain error text.

#include <string>

#include <quelt/base/result.hpp>

namespace webview_shell {

template <typename T>
using Result = quelt::core::Result<T, std::string>;

using quelt::core::unexpected;

}  // namespace webview_shell
