#pragma once
// What the core needs of the desktop host. The GTK/WebKit host implements it; the
// tests implement it with an in-memory fake. Window operations are main-thread only.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "util/executor.hpp"
#include "util/json.hpp"

namespace sorvantide::lib {

// The labels of the application's windows (see default_window_configs()).
inline constexpr const char* kSplashLabel = "splashscreen";
inline constexpr const char* kMainLabel = "main";

class TrayIcon;        // lib/tray_icon.hpp
struct TrayIconSpec;   // lib/tray_icon.hpp

// An error text, or nullopt for success.
using MaybeError = std::optional<std::string>;

struct WindowConfig {
  std::string label;
  std::string page;  // path of the page inside the embedded assets, e.g. "index.html"
  std::string title = "Sorvantide";
  int width = 1440;
  int height = 900;
  int min_width = 1100;
  int min_height = 700;
  bool centered = true;
  bool decorations = false;  // frameless: the pages draw their own title bar
  bool resizable = true;
  bool visible = true;
  bool create_at_start = false;
  std::string background = "#F2F1EE";
  // Decides each navigation of the window's pages (true: the page may go there); empty
  // means the host's own rule for the application's windows.
  std::function<bool(const std::string& url)> navigation;
};

// A save dialog a command shows (for example "JSON files" with the extension "json").
struct FileDialogFilter {
  std::string name;
  std::vector<std::string> extensions;  // without the dot
};

struct SaveDialogRequest {
  std::string window_label = kMainLabel;  // the window the dialog belongs to
  std::string title;
  std::string proposed_name;  // the file name the dialog offers
  std::vector<FileDialogFilter> filters;
};

class AppHandle {
 public:
  virtual ~AppHandle() = default;

  // --- windows (main thread only) ---
  virtual const std::vector<WindowConfig>& window_configs() const = 0;
  virtual bool window_exists(std::string_view label) const = 0;
  virtual MaybeError create_window(const WindowConfig& config) = 0;
  virtual MaybeError show_window(std::string_view label) = 0;
  virtual MaybeError hide_window(std::string_view label) = 0;
  virtual MaybeError focus_window(std::string_view label) = 0;
  virtual MaybeError unminimize_window(std::string_view label) = 0;
  virtual MaybeError close_window(std::string_view label) = 0;
  virtual MaybeError set_window_title(std::string_view label, const std::string& /*title*/) {
    return "setting the title of window " + std::string(label) + " is not available";
  }
  // The address of the window's page, into `url`.
  virtual MaybeError window_url(std::string_view label, std::string& /*url*/) {
    return "reading the address of window " + std::string(label) + " is not available";
  }
  virtual MaybeError navigate_window(std::string_view label, const std::string& /*url*/) {
    return "navigating window " + std::string(label) + " is not available";
  }

  // --- the application ---
  // Shows a tray icon with its menu for the life of the process (main thread only); an
  // error text when it cannot be built. A desktop without a tray host still gets one.
  virtual std::variant<std::unique_ptr<TrayIcon>, std::string> create_tray_icon(const TrayIconSpec& spec);

  // Asks the event loop to end the process with `code`; the usual exit handling runs.
  // An error text when the request cannot be posted.
  virtual MaybeError request_exit(int /*code*/) {
    return std::string("exiting is not available");
  }

  // --- dialogs ---
  // Shows a save dialog over the window and waits for the user's choice without holding
  // up the main thread: call it from an asynchronous command's task, never on the main
  // thread. nullopt when the user cancelled or the dialog could not be shown.
  virtual std::optional<std::string> choose_save_path(const SaveDialogRequest& request) = 0;

  // --- threads ---
  // Queues `task` on the main thread; an error text when the event loop is gone.
  virtual MaybeError post_to_main(std::function<void()> task) = 0;
  virtual util::Executor& executor() = 0;

  // --- core to pages ---
  // Sends a named event to every window.
  virtual void emit_event(std::string_view name, const Json& payload) = 0;
  // Sends one ordered message over a channel a page passed as a command argument.
  virtual void send_channel_message(std::string_view window_label, std::uint64_t channel_id,
                                    const Json& message) = 0;
};

}  // namespace sorvantide::lib
