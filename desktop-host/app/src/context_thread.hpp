#pragma once

// The generated context is built by very large functions, so on a thread of its own with an
// 8 MiB stack.

#include <quelt/host/app_context.hpp>

#include <cstddef>
#include <optional>

namespace quelt::host {

inline constexpr std::size_t context_thread_stack = 8u * 1024 * 1024;

// What the thread runs; the program's is app_context_thread_main.
using ContextBuilder = void (*)(std::optional<AppContext>& slot, FrontendAssets assets);

// Joins the thread and gives the context. Stops the program with "unable to create thread
// with 8MiB stack: <why>" when the thread cannot be made, and with one line and exit code 101
// when the context's creation failed (the builder threw, or left the slot empty).
AppContext build_context_on_its_thread(FrontendAssets assets, ContextBuilder build = app_context_thread_main);

}  // namespace quelt::host
