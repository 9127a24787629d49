/*
 * Opens addresses and folders through GIO, and asks a file manager over the session bus to select
 * a file when one is available. show_in_file_manager() tries the bus first and falls back to the
 * folder's default handler. The bus queries block for a limited time, but the "show items" call is
 * only queued, so its failure reaches the log and not the caller.
 */
#include "platform/desktop_open.hpp"

#include <gio/gio.h>

#include <filesystem>

#include "util/log.hpp"

namespace sorvantide::platform {
namespace {

// Serves as both the bus name and the interface name of the call.
constexpr const char* kFileManagerName = "org.freedesktop.FileManager1";
// Applies to each query, so the two together can hold the caller for about a second.
constexpr int kBusQueryTimeoutMs = 500;

// Takes ownership of `error`: the text is copied before the error is freed, and the caller must
// not use the pointer afterwards.
std::string take_message(GError* error, const char* fallback) {
  std::string message = error != nullptr ? error->message : fallback;
  if (error != nullptr) g_error_free(error);
  return message;
}

// Whether the session bus has, or can start, a file manager that takes "show items".
bool file_manager_on_bus(GDBusConnection* bus) {
  // A running file manager settles it with the first query; the second finds one the bus could
  // start on demand.
  for (const char* method : {"NameHasOwner", "ListActivatableNames"}) {
    const bool list = std::string_view(method) == "ListActivatableNames";
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", method,
        list ? nullptr : g_variant_new("(s)", kFileManagerName), nullptr, G_DBUS_CALL_FLAGS_NONE,
        kBusQueryTimeoutMs, nullptr, nullptr);
    // A failed or timed-out query counts as "no", and the next one is still tried.
    if (reply == nullptr) continue;
    bool found = false;
    if (list) {
      GVariantIter* names = nullptr;
      const char* name = nullptr;
      // The iterator is allocated here and must be freed. The names read with "&s" point into
      // `reply`, so it has to outlive the loop.
      g_variant_get(reply, "(as)", &names);
      while (g_variant_iter_loop(names, "&s", &name)) found = found || std::string_view(name) == kFileManagerName;
      g_variant_iter_free(names);
    } else {
      // "(b)" writes a gboolean, which is int-sized; a C++ bool would be too small.
      gboolean owned = FALSE;
      g_variant_get(reply, "(b)", &owned);
      found = owned != FALSE;
    }
    g_variant_unref(reply);
    if (found) return true;
  }
  return false;
}

// Runs later from the GLib main context, after show_in_file_manager() has reported success, so
// logging is all that is left to do.
void log_show_items_failure(GObject* bus, GAsyncResult* result, gpointer) {
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, &error);
  if (reply != nullptr) {
    g_variant_unref(reply);
    return;
  }
  util::logger("sorvantide_lib::platform")->warn("The file manager did not show the item: {}",
                                                 take_message(error, "no answer"));
}

// Sends the "show items" call without waiting for the file manager to answer.
bool request_show_item(const std::string& item) {
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (bus == nullptr) return false;
  bool sent = false;
  if (file_manager_on_bus(bus)) {
    gchar* uri = g_filename_to_uri(item.c_str(), nullptr, nullptr);
    if (uri != nullptr) {
      GVariantBuilder uris;
      g_variant_builder_init(&uris, G_VARIANT_TYPE("as"));
      // The builder copies the string, so `uri` can be freed once the call is queued.
      g_variant_builder_add(&uris, "s", uri);
      g_dbus_connection_call(bus, kFileManagerName, "/org/freedesktop/FileManager1", kFileManagerName, "ShowItems",
                             g_variant_new("(ass)", &uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
                             log_show_items_failure, nullptr);
      g_free(uri);
      sent = true;
    }
  }
  // Drops only our reference; the pending call holds its own.
  g_object_unref(bus);
  return sent;
}

}  // namespace

std::optional<std::string> open_uri_with_default_handler(const std::string& uri) {
  GError* error = nullptr;
  if (g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error)) return std::nullopt;
  return take_message(error, "no handler for the address");
}

std::optional<std::string> show_in_file_manager(const std::string& folder, const std::string& item) {
  std::error_code ignored;
  // The error_code overload does not throw on a file system error; such an item counts as absent
  // and the folder is opened instead.
  if (!item.empty() && std::filesystem::exists(item, ignored) && request_show_item(item)) return std::nullopt;
  GError* error = nullptr;
  gchar* uri = g_filename_to_uri(folder.c_str(), nullptr, &error);
  if (uri == nullptr) return take_message(error, "not an absolute folder path");
  auto failure = open_uri_with_default_handler(uri);
  g_free(uri);
  return failure;
}

}  // namespace sorvantide::platform
