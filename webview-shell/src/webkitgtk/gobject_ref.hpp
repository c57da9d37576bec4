#pragma once

// One reference to a GObject, given back with g_object_unref. Copies take references of their
// own. Not for objects whose last reference may go off the main thread.

#include <glib-object.h>

#include <utility>

namespace webview_shell {

template <typename T>
class GObjectRef {
 public:
  GObjectRef() = default;
  // Takes over the reference the caller owns, as a *_new call returns it (never a floating one).
  static GObjectRef adopt(T* object) { return GObjectRef(object); }
  // Takes a reference of its own.
  static GObjectRef retain(T* object) {
    if (object) g_object_ref(object);
    return GObjectRef(object);
  }

  GObjectRef(const GObjectRef& other) : GObjectRef(retain(other.object_)) {}
  GObjectRef(GObjectRef&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  GObjectRef& operator=(GObjectRef other) noexcept {
    std::swap(object_, other.object_);
    return *this;
  }
  ~GObjectRef() { reset(); }

  void reset() {
    if (T* object = std::exchange(object_, nullptr)) g_object_unref(object);
  }
  T* get() const { return object_; }
  explicit operator bool() const { return object_ != nullptr; }

 private:
  explicit GObjectRef(T* object) : object_(object) {}

  T* object_ = nullptr;
};

}  // namespace webview_shell
