#pragma once
// Moving and resizing frameless windows: the edge band resizes, the pages' title
// bar starts a move drag through `plugin:window|start_dragging`.
#include "host/desktop_host.hpp"
#include "host/window_edges.hpp"

namespace sorvantide::host {

// Watches presses on the page: remembers them for move drags, and starts a resize
// drag when one lands in the edge band of a resizable window.
void enable_edge_resizing(HostWindow& window);
void start_move_drag(HostWindow& window);
void start_resize_drag(HostWindow& window, ResizeEdge edge);

}  // namespace sorvantide::host
