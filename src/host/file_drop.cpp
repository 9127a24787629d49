/*
 * Turns GTK's drag signals on a window's web view into page events. The first motion requests the
 * URI list, and its arrival sends the enter event; a drop requests the list again, and that
 * arrival sends the drop event. Two flags in HostWindow tell the data handler which request it is
 * answering, so they are set before the data is requested. A leave is reported from an idle
 * callback, once it is clear that no drop has begun.
 */
#include "host/file_drop.hpp"

namespace sorvantide::host {
namespace {

constexpr guint kUriListInfo = 1;
constexpr const char* kDropKey = "sorvantide-drop";

// Owned by the web view's object data under kDropKey; host and window are borrowed. The position
// is kept here because the enter and drop events go out later, when the data arrives.
struct DropContext {
  DesktopHost* host;
  HostWindow* window;
  double x = 0;
  double y = 0;
};

// Decodes percent escapes, so /tmp/a%20b becomes "/tmp/a b". Entries that are not file URIs are
// skipped, and a selection without URIs gives an empty array.
Json paths_from(GtkSelectionData* data) {
  Json paths = Json::array();
  gchar** uris = gtk_selection_data_get_uris(data);
  if (uris == nullptr) return paths;
  for (gchar** uri = uris; *uri != nullptr; ++uri) {
    if (gchar* path = g_filename_from_uri(*uri, nullptr, nullptr)) {
      paths.push_back(path);
      g_free(path);
    }
  }
  g_strfreev(uris);
  return paths;
}

Json position(const DropContext& drop) { return Json{{"x", drop.x}, {"y", drop.y}}; }

GdkAtom uri_list_atom() { return gdk_atom_intern_static_string("text/uri-list"); }

gboolean on_motion(GtkWidget* widget, GdkDragContext* context, gint x, gint y, guint time, gpointer data) {
  auto& drop = *static_cast<DropContext*>(data);
  // FALSE lets the emission continue, so a drag without a URI list still reaches the web view's
  // own handling.
  if (gtk_drag_dest_find_target(widget, context, nullptr) == GDK_NONE) return FALSE;
  drop.x = x;
  drop.y = y;
  gdk_drag_status(context, GDK_ACTION_COPY, time);
  if (!drop.window->drag_hovering) {
    // The paths are only known once the data arrives; the enter event waits for it.
    drop.window->drag_hovering = true;
    drop.window->drag_dropping = false;
    gtk_drag_get_data(widget, context, uri_list_atom(), time);
  }
  return TRUE;
}

void on_leave(GtkWidget* widget, GdkDragContext*, guint, gpointer) {
  g_signal_stop_emission_by_name(widget, "drag-leave");
  // GTK reports a leave just before every drop; only a leave not followed by a drop
  // in the same round is a real one. The view is held, and its drop state looked up
  // again, in case the window closes meanwhile.
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer view) -> gboolean {
        auto* drop = static_cast<DropContext*>(g_object_get_data(G_OBJECT(view), kDropKey));
        if (drop != nullptr && drop->window->drag_hovering && !drop->window->drag_dropping) {
          drop->window->drag_hovering = false;
          drop->host->emit_event_to(drop->window->label, "sorvantide-drag-leave", nullptr);
        }
        return G_SOURCE_REMOVE;
      },
      g_object_ref(widget), g_object_unref);
}

gboolean on_drop(GtkWidget* widget, GdkDragContext* context, gint x, gint y, guint time, gpointer data) {
  auto& drop = *static_cast<DropContext*>(data);
  drop.x = x;
  drop.y = y;
  // Set before the idle callback queued by the preceding leave runs, which then sends no leave
  // event.
  drop.window->drag_dropping = true;
  gtk_drag_get_data(widget, context, uri_list_atom(), time);
  return TRUE;
}

void on_data(GtkWidget* widget, GdkDragContext* context, gint, gint, GtkSelectionData* selection, guint, guint time,
             gpointer data) {
  g_signal_stop_emission_by_name(widget, "drag-data-received");
  auto& drop = *static_cast<DropContext*>(data);
  Json paths = paths_from(selection);
  // Data arriving after a real leave finds both flags false and sends nothing.
  if (drop.window->drag_dropping) {
    drop.window->drag_dropping = false;
    drop.window->drag_hovering = false;
    // Succeeds only if at least one path was decoded. FALSE tells the source not to delete its
    // files, as this is a copy.
    gtk_drag_finish(context, !paths.empty(), FALSE, time);
    drop.host->emit_event_to(drop.window->label, "sorvantide-drag-drop",
                             Json{{"paths", std::move(paths)}, {"position", position(drop)}});
  } else if (drop.window->drag_hovering) {
    drop.host->emit_event_to(drop.window->label, "sorvantide-drag-enter",
                             Json{{"paths", std::move(paths)}, {"position", position(drop)}});
  }
}

}  // namespace

// Replacing the entry deletes the DropContext, and an idle leave callback still queued then finds
// null.
void disable_file_drop(HostWindow& window) { g_object_set_data(G_OBJECT(window.view), kDropKey, nullptr); }

void enable_file_drop(DesktopHost& host, HostWindow& window) {
  static const GtkTargetEntry kTargets[] = {{const_cast<gchar*>("text/uri-list"), 0, kUriListInfo}};
  // With no default behaviours, the handlers themselves must report the drag status, request the
  // data and finish the drop.
  gtk_drag_dest_set(GTK_WIDGET(window.view), static_cast<GtkDestDefaults>(0), kTargets, 1, GDK_ACTION_COPY);
  auto* drop = new DropContext{&host, &window};
  g_object_set_data_full(G_OBJECT(window.view), kDropKey, drop,
                         [](gpointer data) { delete static_cast<DropContext*>(data); });
  g_signal_connect(window.view, "drag-motion", G_CALLBACK(on_motion), drop);
  g_signal_connect(window.view, "drag-leave", G_CALLBACK(on_leave), drop);
  g_signal_connect(window.view, "drag-drop", G_CALLBACK(on_drop), drop);
  g_signal_connect(window.view, "drag-data-received", G_CALLBACK(on_data), drop);
}

}  // namespace sorvantide::host
