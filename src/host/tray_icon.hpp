#pragma once
// The tray icon on Linux: an Ayatana AppIndicator (a StatusNotifierItem on the session
// bus with its menu exported over D-Bus). Without a StatusNotifier host on the desktop
// the indicator still builds and waits for one; the application starts either way.
#include <memory>
#include <string>
#include <variant>

#include "lib/tray.hpp"

namespace sorvantide::host {

std::variant<std::unique_ptr<lib::TrayIcon>, std::string> create_app_indicator(const lib::TrayIconSpec& spec);

}  // namespace sorvantide::host
