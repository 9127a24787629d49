/*
 * Answers a request for a tray icon with error text, never an icon.
 */
#include "lib/tray_icon.hpp"

namespace sorvantide::lib {

std::variant<std::unique_ptr<TrayIcon>, std::string> AppHandle::create_tray_icon(const TrayIconSpec&) {
  return std::string("this host has no notification area");
}

}  // namespace sorvantide::lib
