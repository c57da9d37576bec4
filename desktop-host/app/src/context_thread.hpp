#pragma once

// The generated context is built by very large functions, so on a thread of its own with an
// 8 MiB stack.

#include <quelt/host/app_context.hpp>

namespace quelt::host {

inline constexpr std::size_t context_thread_stack = 8u * 1024 * 1024;

// Joins the thread and gives the context. Stops the program with "unable to create thread
// with 8MiB stack: <why>" when the thread cannot be made, and with one line and exit code 101
// when the context's creation failed.
AppContext build_context_on_its_thread(FrontendAssets assets);

}  // namespace quelt::host
