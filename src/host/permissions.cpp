#include "host/permissions.hpp"

#include <algorithm>
#include <array>

namespace sorvantide::host {
namespace {

// The title bar's window operations, edge resizing, and the file and message dialogs.
constexpr std::array<std::string_view, 9> kMainWindowGrants{
    "plugin:window|minimize",       "plugin:window|toggle_maximize", "plugin:window|close",
    "plugin:window|is_maximized",   "plugin:window|start_dragging",  "plugin:window|start_resize_dragging",
    "plugin:dialog|open",           "plugin:dialog|save",            "plugin:dialog|message",
};

}  // namespace

bool framework_command_allowed(std::string_view window_label, std::string_view command) {
  if (window_label != "main") return false;
  return std::find(kMainWindowGrants.begin(), kMainWindowGrants.end(), command) != kMainWindowGrants.end();
}

}  // namespace sorvantide::host
