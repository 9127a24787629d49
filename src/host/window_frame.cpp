/*
 * Hands window moves and resizes to GTK, driven by pointer events on the page view. Each single
 * press is stored in the HostWindow, and the two start functions later replay its button, position
 * and time, so a press must have come first. A primary press on the edge band begins a resize at
 * once, and motion there changes the cursor. Both handlers use the same edge test, so cursor and
 * drag agree.
 */
#include "host/window_frame.hpp"

#include "host/gobject_ptr.hpp"

namespace sorvantide::host {
namespace {

GdkWindowEdge to_gdk_edge(ResizeEdge edge) {
  switch (edge) {
    case ResizeEdge::North: return GDK_WINDOW_EDGE_NORTH;
    case ResizeEdge::South: return GDK_WINDOW_EDGE_SOUTH;
    case ResizeEdge::East: return GDK_WINDOW_EDGE_EAST;
    case ResizeEdge::West: return GDK_WINDOW_EDGE_WEST;
    case ResizeEdge::NorthEast: return GDK_WINDOW_EDGE_NORTH_EAST;
    case ResizeEdge::NorthWest: return GDK_WINDOW_EDGE_NORTH_WEST;
    case ResizeEdge::SouthEast: return GDK_WINDOW_EDGE_SOUTH_EAST;
    case ResizeEdge::SouthWest: return GDK_WINDOW_EDGE_SOUTH_WEST;
  }
  // Reached only by a value outside the enum; without a default case, compilers can warn when a
  // new edge is not handled.
  return GDK_WINDOW_EDGE_SOUTH_EAST;
}

const char* cursor_name(ResizeEdge edge) {
  switch (edge) {
    case ResizeEdge::North: return "n-resize";
    case ResizeEdge::South: return "s-resize";
    case ResizeEdge::East: return "e-resize";
    case ResizeEdge::West: return "w-resize";
    case ResizeEdge::NorthEast: return "ne-resize";
    case ResizeEdge::NorthWest: return "nw-resize";
    case ResizeEdge::SouthEast: return "se-resize";
    case ResizeEdge::SouthWest: return "sw-resize";
  }
  return "default";
}

std::optional<ResizeEdge> edge_under(HostWindow& window, double x, double y) {
  // A maximized or fixed-size window has no band, so its outermost pixels belong to the page.
  if (!window.resizable || gtk_window_is_maximized(GTK_WINDOW(window.window))) return std::nullopt;
  // The events come from the view, so the position is tested against the view's size, not the
  // window's.
  const int width = gtk_widget_get_allocated_width(GTK_WIDGET(window.view));
  const int height = gtk_widget_get_allocated_height(GTK_WIDGET(window.view));
  return resize_edge_at(x, y, width, height);
}

gboolean on_press(GtkWidget*, GdkEventButton* event, gpointer data) {
  auto& window = *static_cast<HostWindow*>(data);
  // GTK sends double and triple click events on top of the plain presses; skipping them keeps each
  // press handled once.
  if (event->type != GDK_BUTTON_PRESS) return FALSE;
  // Stored before the button and edge tests, so a press that goes on to the page can still start a
  // drag later.
  window.press_button = event->button;
  window.press_x_root = event->x_root;
  window.press_y_root = event->y_root;
  window.press_time = event->time;
  if (event->button != GDK_BUTTON_PRIMARY) return FALSE;
  if (auto edge = edge_under(window, event->x, event->y)) {
    gtk_window_begin_resize_drag(GTK_WINDOW(window.window), to_gdk_edge(*edge), static_cast<gint>(event->button),
                                 static_cast<gint>(event->x_root), static_cast<gint>(event->y_root), event->time);
    return TRUE;  // the page never sees a press on the edge band
  }
  return FALSE;
}

gboolean on_motion(GtkWidget* widget, GdkEventMotion* event, gpointer data) {
  auto& window = *static_cast<HostWindow*>(data);
  GdkWindow* gdk_window = gtk_widget_get_window(widget);
  if (gdk_window == nullptr) return FALSE;
  if (auto edge = edge_under(window, event->x, event->y)) {
    GObjectPtr<GdkCursor> cursor(gdk_cursor_new_from_name(gtk_widget_get_display(widget), cursor_name(*edge)));
    gdk_window_set_cursor(gdk_window, cursor.get());
    return TRUE;
  }
  return FALSE;  // the page sets its own cursor
}

}  // namespace

void enable_edge_resizing(HostWindow& window) {
  // The handlers keep a raw pointer to `window`, so it must stay at its address for as long as the
  // view can emit these signals.
  g_signal_connect(window.view, "button-press-event", G_CALLBACK(on_press), &window);
  g_signal_connect(window.view, "motion-notify-event", G_CALLBACK(on_motion), &window);
}

void start_move_drag(HostWindow& window) {
  gtk_window_begin_move_drag(GTK_WINDOW(window.window), static_cast<gint>(window.press_button),
                             static_cast<gint>(window.press_x_root), static_cast<gint>(window.press_y_root),
                             window.press_time);
}

void start_resize_drag(HostWindow& window, ResizeEdge edge) {
  gtk_window_begin_resize_drag(GTK_WINDOW(window.window), to_gdk_edge(edge), static_cast<gint>(window.press_button),
                               static_cast<gint>(window.press_x_root), static_cast<gint>(window.press_y_root),
                               window.press_time);
}

}  // namespace sorvantide::host
