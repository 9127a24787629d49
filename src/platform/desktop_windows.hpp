#pragma once
// The window-system operations the jump to a Trados Studio segment needs: finding
// top-level windows by title, bringing one to the front, synthetic keystrokes and
// the clipboard. X11 (EWMH, XTest) implements them here, where Windows would use
// EnumWindows, SetForegroundWindow, keybd_event and the clipboard API.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>

namespace sorvantide::platform {

using WindowId = unsigned long;

enum class Key { Control, G, A, V, Return };

struct WindowSize {
  int width = 0;
  int height = 0;
};

class DesktopWindows {
 public:
  virtual ~DesktopWindows() = default;

  // Visits the top-level windows, front-most first, until `visit` returns false.
  virtual void for_each_window(const std::function<bool(WindowId)>& visit) = 0;
  // Shown on the desktop (a minimised window still counts, as on Windows).
  virtual bool is_visible(WindowId window) = 0;
  // At most 511 characters of valid UTF-8; empty when the window has no title.
  virtual std::string title(WindowId window) = 0;
  virtual bool is_minimised(WindowId window) = 0;
  virtual bool is_maximised(WindowId window) = 0;
  virtual std::optional<WindowSize> size(WindowId window) = 0;
  virtual void restore(WindowId window) = 0;
  virtual void show(WindowId window) = 0;
  virtual void show_maximised(WindowId window) = 0;
  // Asks the window manager to activate the window.
  virtual void bring_to_front(WindowId window) = 0;
  // Whether the window has the keyboard focus now.
  virtual bool is_active(WindowId window) = 0;
  // Keystrokes go to whichever window is active.
  virtual void send_key(Key key, bool down) = 0;
  // Makes `text` the clipboard's content; an error text when the clipboard cannot be
  // taken. The clipboard stays served after the call returns.
  virtual std::optional<std::string> set_clipboard_text(const std::string& text) = 0;
};

// Connects to the X display named by $DISPLAY; an error text when there is none.
std::variant<std::unique_ptr<DesktopWindows>, std::string> open_x11_desktop_windows();

}  // namespace sorvantide::platform
