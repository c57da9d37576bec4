#pragma once

// Typed signal handlers: a callable whose parameters are the signal's own (the instance
// first, no user data) is connected without casting function pointers. The handler is
// destroyed with its connection.

#include <glib-object.h>

#include <tuple>
#include <type_traits>
#include <utility>

#include "gobject_ref.hpp"

namespace webview_shell {

namespace signal_detail {
template <typename Method>
struct Signature;
template <typename C, typename R, typename... Args>
struct Signature<R (C::*)(Args...)> {
  using First = std::tuple_element_t<0, std::tuple<Args...>>;
  template <typename Handler>
  static R call(Args... args, gpointer handler) {
    return (*static_cast<Handler*>(handler))(args...);
  }
};
template <typename C, typename R, typename... Args>
struct Signature<R (C::*)(Args...) const> : Signature<R (C::*)(Args...)> {};

template <typename Object, typename Handler>
gulong connect(Object* instance, const char* signal, Handler handler) {
  using Of = Signature<decltype(&Handler::operator())>;
  static_assert(std::is_same_v<typename Of::First, Object*>, "a handler's first parameter is the instance");
  // GLib calls every handler through this one cast, with the arguments the signal declares.
  return g_signal_connect_data(
      instance, signal, reinterpret_cast<GCallback>(&Of::template call<Handler>), new Handler(std::move(handler)),
      [](gpointer data, GClosure*) { delete static_cast<Handler*>(data); }, G_CONNECT_DEFAULT);
}
}  // namespace signal_detail

// Connected while this lives; holds a reference to the object, so that disconnecting never
// meets a finalized one.
class SignalConnection {
 public:
  SignalConnection() = default;
  template <typename Object, typename Handler>
  SignalConnection(Object* instance, const char* signal, Handler handler)
      : instance_(GObjectRef<GObject>::retain(reinterpret_cast<GObject*>(instance))),
        id_(signal_detail::connect(instance, signal, std::move(handler))) {}
  SignalConnection(SignalConnection&& other) noexcept
      : instance_(std::move(other.instance_)), id_(std::exchange(other.id_, 0)) {}
  SignalConnection& operator=(SignalConnection&& other) noexcept {
    disconnect();
    instance_ = std::move(other.instance_);
    id_ = std::exchange(other.id_, 0);
    return *this;
  }
  ~SignalConnection() { disconnect(); }

  // A destroyed object has dropped its handlers already.
  void disconnect() {
    if (instance_ && g_signal_handler_is_connected(instance_.get(), id_))
      g_signal_handler_disconnect(instance_.get(), id_);
    instance_.reset();
    id_ = 0;
  }

 private:
  GObjectRef<GObject> instance_;
  gulong id_ = 0;
};

// Connected for the object's whole life: the handler goes when the object does.
template <typename Object, typename Handler>
void connect_for_life(Object* instance, const char* signal, Handler handler) {
  signal_detail::connect(instance, signal, std::move(handler));
}

}  // namespace webview_shell
