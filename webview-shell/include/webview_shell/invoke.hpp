#pragma once

// One IPC call of a page: the command, its argument object and a reply channel that takes
// exactly one answer, from any thread.

#include <functional>
#include <string>

namespace webview_shell {

struct InvokeRequest {
  std::string command;
  std::string args_json;  // the page's argument object, as the page wrote it
  std::string window_label;
};

class InvokeResponder {
 public:
  // ok: text is the JSON of the result; otherwise it is the plain error text.
  using Sink = std::function<void(bool ok, std::string text)>;

  InvokeResponder() = default;
  InvokeResponder(std::string command, Sink sink);
  InvokeResponder(InvokeResponder&& other) noexcept;
  InvokeResponder& operator=(InvokeResponder&& other) noexcept;
  InvokeResponder(const InvokeResponder&) = delete;
  InvokeResponder& operator=(const InvokeResponder&) = delete;
  // A call that is dropped unanswered is rejected, so the page's promise never hangs.
  ~InvokeResponder();

  void resolve(std::string json);
  void reject(std::string text);
  bool answered() const noexcept { return !sink_; }

 private:
  void answer(bool ok, std::string text);

  std::string command_;
  Sink sink_;
};

struct Invoke {
  InvokeRequest request;
  InvokeResponder responder;
};

}  // namespace webview_shell
