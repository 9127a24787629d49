#pragma once
// Which framework (`plugin:`) commands a window may call. Only `main` has a
// permission set; every other window (the splash screen) has none. The
// application's own commands are not subject to this list.
#include <string_view>

namespace sorvantide::host {

bool framework_command_allowed(std::string_view window_label, std::string_view command);

}  // namespace sorvantide::host
