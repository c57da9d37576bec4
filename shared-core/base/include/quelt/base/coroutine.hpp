#pragma once

// The coroutine support library: <coroutine> natively, <experimental/coroutine> in the
// browser build (emscripten's libc++ 13 has only the latter). Everything else names
// quelt::core::coro.

#if __has_include(<coroutine>) && !defined(__EMSCRIPTEN__)
#include <coroutine>
namespace quelt::core::coro {
using std::coroutine_handle;
using std::noop_coroutine;
using std::suspend_always;
using std::suspend_never;
}  // namespace quelt::core::coro
#else
#include <experimental/coroutine>
namespace quelt::core::coro {
using std::experimental::coroutine_handle;
using std::experimental::noop_coroutine;
using std::experimental::suspend_always;
using std::experimental::suspend_never;
}  // namespace quelt::core::coro
#endif

namespace quelt::core::coro {

// Resumes a coroutine through a call the optimiser cannot see into. Resuming another
// coroutine as the last step of a coroutine's own suspension otherwise becomes a forced tail
// call in clang 14, which the browser build's target refuses.
[[gnu::noinline]] inline void resume(coroutine_handle<> handle) { handle.resume(); }

}  // namespace quelt::core::coro
