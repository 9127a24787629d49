#pragma once
// Owning handles for GLib objects, so every early return releases what it holds.
#include <glib-object.h>
#include <libsoup/soup.h>

#include <memory>

namespace sorvantide::host {

struct GObjectUnref {
  void operator()(gpointer object) const {
    if (object != nullptr) g_object_unref(object);
  }
};
template <typename T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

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
