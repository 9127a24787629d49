/*
 * Turns a pointer position into a window edge by arithmetic on the window size, and a short edge
 * name into the same enum. A position passes a bounds test, then the thin band test, then the
 * corners, then the sides. Both functions answer nullopt when nothing matches.
 */
#include "host/window_edges.hpp"

namespace sorvantide::host {

std::optional<ResizeEdge> resize_edge_at(double x, double y, int width, int height) {
  if (x < 0 || y < 0 || x >= width || y >= height) return std::nullopt;
  const bool near_left = x < kResizeBorder;
  const bool near_right = x >= width - kResizeBorder;
  const bool near_top = y < kResizeBorder;
  const bool near_bottom = y >= height - kResizeBorder;
  // (8, 8) is inside the 12-pixel corner square but outside the 5-pixel band, so it belongs to the
  // page.
  if (!near_left && !near_right && !near_top && !near_bottom) return std::nullopt;

  // Within the corner square along either edge, the pointer takes the corner.
  const bool corner_left = x < kResizeCorner;
  const bool corner_right = x >= width - kResizeCorner;
  const bool corner_top = y < kResizeCorner;
  const bool corner_bottom = y >= height - kResizeCorner;
  // Corners go before sides: in a 100 x 100 window (3, 10) is near only the left edge yet gives
  // NorthWest, while (3, 12) gives West.
  if ((near_top || near_left) && corner_top && corner_left) return ResizeEdge::NorthWest;
  if ((near_top || near_right) && corner_top && corner_right) return ResizeEdge::NorthEast;
  if ((near_bottom || near_left) && corner_bottom && corner_left) return ResizeEdge::SouthWest;
  if ((near_bottom || near_right) && corner_bottom && corner_right) return ResizeEdge::SouthEast;
  if (near_top) return ResizeEdge::North;
  if (near_bottom) return ResizeEdge::South;
  if (near_left) return ResizeEdge::West;
  return ResizeEdge::East;
}

std::optional<ResizeEdge> parse_resize_edge(std::string_view name) {
  if (name == "n") return ResizeEdge::North;
  if (name == "s") return ResizeEdge::South;
  if (name == "e") return ResizeEdge::East;
  if (name == "w") return ResizeEdge::West;
  if (name == "ne") return ResizeEdge::NorthEast;
  if (name == "nw") return ResizeEdge::NorthWest;
  if (name == "se") return ResizeEdge::SouthEast;
  if (name == "sw") return ResizeEdge::SouthWest;
  return std::nullopt;
}

}  // namespace sorvantide::host
