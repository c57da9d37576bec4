#pragma once

// use_operation(scheduler): an Asio completion token that makes an asynchronous operation of
// an Asio I/O object (a timer wait, a socket or Beast operation) awaitable from the core's
// Task:
//
//   boost::asio::steady_timer timer(scheduler.context(), delay);
//   boost::system::error_code waited = co_await timer.async_wait(use_operation(scheduler));
//   AsioOutcome<std::size_t> read = co_await stream.async_read(buffer, use_operation(scheduler));
//
// The operation starts when the initiating call is made and is awaited once, in the same
// full expression. Its I/O object must run on the scheduler's io_context, so the completion
// handler runs on the engine thread; the awaiting task resumes through a posted job
// (quelt/async/operation.hpp).
//
// Abort-safe: when the awaiting task is destroyed at this wait, the handler still holds the
// operation's shared state and its completion is dropped. Destroying the I/O object with the
// frame cancels the operation; an I/O object that lives on may complete later, harmlessly.

#include <quelt/async/operation.hpp>
#include <quelt/host/asio_scheduler.hpp>

#include <boost/asio/async_result.hpp>
#include <boost/system/error_code.hpp>

#include <utility>

namespace quelt::host {

// What an operation whose handler takes (error_code, T) completes with.
template <typename T>
struct AsioOutcome {
  boost::system::error_code error;
  T value{};
};

struct UseOperation {
  core::Scheduler* scheduler;
};

inline UseOperation use_operation(core::Scheduler& scheduler) { return UseOperation{&scheduler}; }

namespace detail {

template <typename... Args>
struct AsioOutcomeOf;
template <>
struct AsioOutcomeOf<> {
  using type = boost::system::error_code;
};
template <typename T>
struct AsioOutcomeOf<T> {
  using type = AsioOutcome<T>;
};

template <typename... Args>
class OperationHandler {
 public:
  using Outcome = typename AsioOutcomeOf<Args...>::type;

  explicit OperationHandler(core::Completion<Outcome> completion) : completion_(std::move(completion)) {}

  void operator()(boost::system::error_code error, Args... values) {
    if constexpr (sizeof...(Args) == 0) {
      completion_.complete(error);
    } else {
      completion_.complete(Outcome{error, std::move(values)...});
    }
  }

 private:
  core::Completion<Outcome> completion_;
};

}  // namespace detail

}  // namespace quelt::host

template <typename... Args>
struct boost::asio::async_result<quelt::host::UseOperation, void(boost::system::error_code, Args...)> {
  using Handler = quelt::host::detail::OperationHandler<std::decay_t<Args>...>;
  using return_type = quelt::core::Operation<typename Handler::Outcome>;

  template <typename Initiation, typename... InitArgs>
  static return_type initiate(Initiation&& initiation, quelt::host::UseOperation token, InitArgs&&... args) {
    return_type operation(*token.scheduler);
    std::forward<Initiation>(initiation)(Handler(operation.completion()), std::forward<InitArgs>(args)...);
    return operation;
  }
};
