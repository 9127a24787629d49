#pragma once
// Frameless windows resize from a thin band along their edges; the pages draw the
// rest of the window, title bar included.
#include <optional>
#include <string_view>

namespace sorvantide::host {

enum class ResizeEdge { North, South, East, West, NorthEast, NorthWest, SouthEast, SouthWest };

// Width of the resize band, in logical pixels. Corners take a larger square so they
// are easy to hit.
inline constexpr int kResizeBorder = 5;
inline constexpr int kResizeCorner = 12;

// The edge under the pointer at (x, y) inside a width x height window, or nullopt
// when the pointer is inside the page area.
std::optional<ResizeEdge> resize_edge_at(double x, double y, int width, int height);

// "n", "s", "e", "w", "ne", "nw", "se", "sw"; nullopt for anything else.
std::optional<ResizeEdge> parse_resize_edge(std::string_view name);

}  // namespace sorvantide::host
