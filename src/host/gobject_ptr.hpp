#pragma once
// Owning handles for GLib objects, so every early return releases what it holds.
#include <glib-object.h>
#include <libsoup/soup.h>

#include <memory>
#include <utility>

namespace sorvantide::host {

struct GObjectUnref {
  void operator()(gpointer object) const {
    if (object != nullptr) g_object_unref(object);
  }
};
template <typename T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

// A shared hold on a GLib object: every copy owns one reference and gives it back when
// it goes, so a hold passed through callbacks is released on every path, answered or
// not. Use GObjectPtr where one owner is enough.
template <typename T>
class GObjectRef {
 public:
  GObjectRef() = default;
  // Takes a reference of its own to `object` (which may be null).
  static GObjectRef retain(T* object) {
    if (object != nullptr) g_object_ref(object);
    return GObjectRef(object);
  }
  // Takes over a reference the caller owned, as from a function that returns a new one.
  static GObjectRef adopt(T* object) { return GObjectRef(object); }

  GObjectRef(const GObjectRef& other) : object_(other.object_) {
    if (object_ != nullptr) g_object_ref(object_);
  }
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

struct GErrorFree {
  void operator()(GError* error) const {
    if (error != nullptr) g_error_free(error);
  }
};
using GErrorPtr = std::unique_ptr<GError, GErrorFree>;

struct SoupHeadersFree {
  void operator()(SoupMessageHeaders* headers) const {
    if (headers != nullptr) soup_message_headers_unref(headers);
  }
};
using SoupHeadersPtr = std::unique_ptr<SoupMessageHeaders, SoupHeadersFree>;

}  // namespace sorvantide::host
