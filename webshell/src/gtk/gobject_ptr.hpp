#pragma once

#include <glib-object.h>

#include <utility>

namespace webshell::gtk {

// Owns one reference to a GObject. adopt() takes a reference the caller
// already holds (a "transfer full" return); ref() takes a new one.
template <class T>
class GObjectPtr {
 public:
  GObjectPtr() = default;
  static GObjectPtr adopt(T* object) { return GObjectPtr(object); }
  static GObjectPtr ref(T* object) { return GObjectPtr(object ? static_cast<T*>(g_object_ref(object)) : nullptr); }

  GObjectPtr(const GObjectPtr& other) : ptr_(other.ptr_ ? static_cast<T*>(g_object_ref(other.ptr_)) : nullptr) {}
  GObjectPtr(GObjectPtr&& other) noexcept : ptr_(std::exchange(other.ptr_, nullptr)) {}
  GObjectPtr& operator=(GObjectPtr other) noexcept {
    std::swap(ptr_, other.ptr_);
    return *this;
  }
  ~GObjectPtr() {
    if (ptr_) g_object_unref(ptr_);
  }

  [[nodiscard]] T* get() const { return ptr_; }
  explicit operator bool() const { return ptr_ != nullptr; }

 private:
  explicit GObjectPtr(T* p) : ptr_(p) {}
  T* ptr_ = nullptr;
};

// Connects a signal to a function that receives its user data with the type
// it was registered with, so a callback cannot be handed the wrong object.
template <class Data, class Fn>
gulong connectSignal(gpointer instance, const char* signal, Fn* handler, Data* data) {
  return g_signal_connect(instance, signal, G_CALLBACK(handler), static_cast<gpointer>(data));
}

}  // namespace webshell::gtk
