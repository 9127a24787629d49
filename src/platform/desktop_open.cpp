#include "platform/desktop_open.hpp"

#include <gio/gio.h>

namespace sorvantide::platform {

std::optional<std::string> open_uri_with_default_handler(const std::string& uri) {
  GError* error = nullptr;
  if (g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error)) return std::nullopt;
  std::string message = error != nullptr ? error->message : "no handler for the address";
  if (error != nullptr) g_error_free(error);
  return message;
}

std::optional<std::string> open_file_with_default_handler(const std::string& path) {
  GFile* file = g_file_new_for_path(path.c_str());
  char* uri = g_file_get_uri(file);
  g_object_unref(file);
  std::optional<std::string> result = open_uri_with_default_handler(uri);
  g_free(uri);
  return result;
}

}  // namespace sorvantide::platform
