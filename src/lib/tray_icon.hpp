#pragma once
// The notification-area icon with its menu, as the desktop host offers it. The core
// describes the menu and reacts to the user's choices; the host shows it (on Linux an
// AppIndicator / StatusNotifierItem) and tests use a recording stand-in.
// The tray in four places: this interface; host/tray_icon_gtk (the GTK implementation);
// tray_menu/ (the menu's entries and what they do); ui/src/update (the page side that
// sends the menu's texts).
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "lib/app.hpp"

namespace sorvantide::lib {

enum class TrayEntryKind { Item, Submenu, Separator };

struct TrayMenuEntry {
  std::string id;  // empty for a separator
  TrayEntryKind kind = TrayEntryKind::Item;
  std::string text;
  bool enabled = true;
  std::vector<TrayMenuEntry> children;  // the entries of a submenu
};

enum class TrayIconEvent { Click, DoubleClick, Other };

struct TrayIconSpec {
  std::string id;
  std::string tooltip;
  std::vector<TrayMenuEntry> menu;
  // Both run on the main thread.
  std::function<void(const std::string& entry_id)> on_menu;
  std::function<void(TrayIconEvent event)> on_icon;
};

// A tray icon the host shows; changed from the main thread only.
class TrayIcon {
 public:
  virtual ~TrayIcon() = default;
  virtual MaybeError set_text(std::string_view entry_id, const std::string& text) = 0;
  virtual MaybeError set_enabled(std::string_view entry_id, bool enabled) = 0;
  // The entry's current text, into `text`.
  virtual MaybeError text(std::string_view entry_id, std::string& text) const = 0;
};

}  // namespace sorvantide::lib
