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

std::optional<std::string> open_folder_with_default_handler(const std::filesystem::path& folder) {
  GError* error = nullptr;
  gchar* uri = g_filename_to_uri(folder.c_str(), nullptr, &error);
  if (uri == nullptr) {
    std::string message = error != nullptr ? error->message : "the folder has no address";
    if (error != nullptr) g_error_free(error);
    return message;
  }
  auto result = open_uri_with_default_handler(uri);
  g_free(uri);
  return result;
}

}  // namespace sorvantide::platform
