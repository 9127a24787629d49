#pragma once
// The tray icon on Linux: an Ayatana AppIndicator (a StatusNotifierItem on the session
// bus with its menu exported over D-Bus). Without a StatusNotifier host on the desktop
// the indicator still builds and waits for one; the application starts either way.
// Implements lib/tray_icon.hpp; the menu it shows is built in tray_menu/.
#include <memory>
#include <string>
#include <variant>

#include "lib/tray_icon.hpp"

namespace sorvantide::host {

std::variant<std::unique_ptr<lib::TrayIcon>, std::string> create_app_indicator(const lib::TrayIconSpec& spec);

}  // namespace sorvantide::host
