#pragma once

// CallReader: one call's parameters read in the command's order, injected states first. The
// first one that cannot be read is kept as the call's answer and every later read gives an
// empty value without looking, so a command reads all it needs and then asks failed() once.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <quelt/host/ipc_args.hpp>
#include <quelt/json/json_writer.hpp>
#include <webview_shell/app.hpp>
#include <webview_shell/invoke.hpp>

namespace quelt::host {

class CallReader {
 public:
  CallReader(webview_shell::App& app, const webview_shell::Invoke& call)
      : app_(app), args_(call.request.command, call.request.args_json) {}

  // The managed state behind an injected parameter.
  template <typename T>
  std::shared_ptr<T> state(std::string_view parameter) {
    if (failure_) return nullptr;
    std::shared_ptr<T> value = app_.state().get<T>();
    if (!value) failure_ = state_not_managed_text(args_.command(), parameter);
    return value;
  }

  std::string text(std::string_view key) { return take(key, &IpcArgs::text); }
  bool flag(std::string_view key) { return take(key, &IpcArgs::flag); }
  std::int64_t signed_integer(std::string_view key) { return take(key, &IpcArgs::signed_integer); }
  std::uint64_t unsigned_integer(std::string_view key) { return take(key, &IpcArgs::unsigned_integer); }
  template <typename Record, typename Reader>
  Record record(std::string_view key, Reader read) {
    if (failure_) return Record{};
    return settle(args_.record<Record>(key, read));
  }

  // True when a read failed; the responder then has its answer.
  bool failed(webview_shell::InvokeResponder& responder) {
    if (!failure_) return false;
    responder.reject(std::move(*failure_));
    return true;
  }

 private:
  template <typename T>
  T take(std::string_view key, IpcResult<T> (IpcArgs::*read)(std::string_view) const) {
    if (failure_) return T{};
    return settle((args_.*read)(key));
  }
  template <typename T>
  T settle(IpcResult<T> value) {
    if (value) return std::move(*value);
    failure_ = std::move(value).error();
    return T{};
  }

  webview_shell::App& app_;
  IpcArgs args_;
  std::optional<std::string> failure_;
};

// A text as the JSON string that answers a call.
inline std::string json_text(std::string_view text) {
  std::string out;
  core::write_json_string(out, text);
  return out;
}

}  // namespace quelt::host
