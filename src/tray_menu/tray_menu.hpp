#pragma once
// The tray icon and its menu: the way back to the main window (closing it only hides
// it), the update check and usage-guide requests, the open-source notices window and
// the exit. The menu starts in Chinese; the main page's update controller sends its
// texts and the enabled state of two items with sync_update_tray.
// Shown through lib/tray_icon.hpp (host/tray_icon_gtk on Linux); ui/src/update is the page side.
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "lib/app.hpp"
#include "lib/command.hpp"
#include "lib/tray_icon.hpp"

namespace sorvantide::tray_menu {

inline constexpr const char* kTrayId = "sorvantide-update-tray";
inline constexpr const char* kVersionItem = "update-version";
inline constexpr const char* kCheckItem = "update-check";
inline constexpr const char* kGuideItem = "usage-guide";
inline constexpr const char* kAboutMenu = "about";
inline constexpr const char* kLicensesItem = "open-source-licenses";
inline constexpr const char* kShowItem = "update-show";
inline constexpr const char* kExitItem = "update-exit";
inline constexpr const char* kNoticesLabel = "open-source-licenses";
inline constexpr const char* kUpdateRequestEvent = "app-update-request";
inline constexpr const char* kOnboardingRequestEvent = "app-onboarding-request";
// Where the application's own pages are served (the host's page scheme).
inline constexpr const char* kOwnPageOrigin = "sorvantide://localhost";

// The texts the pages send, as an object with these keys or an array in this order.
struct TrayLabels {
  std::string version;
  std::string unknown;
  std::string check;
  std::string show;
  std::string exit;
  std::string guide;
  std::string about;
  std::string licenses;
  std::string ui_language;
};
void from_json(const Json& json, TrayLabels& labels);

// The three outside hosts whose links the notices window hands to the browser: the
// code-hosting site, its archive-download host and the Java runtime vendor's site.
struct NoticeSourceHosts {
  std::vector<std::string> hosts = {"github.com", "codeload.github.com", "adoptium.net"};
};

// The menu as it stands at start, top to bottom.
std::vector<lib::TrayMenuEntry> initial_tray_menu();

// The code when it is one of the seven interface languages, else "en".
std::string tray_language(const std::string& code);

// Un-minimises, shows and focuses `main` when it exists, ignoring each failure.
void show_main_window(lib::AppHandle& app);

// Restores, shows and focuses `main`; "Main window is unavailable" without it, else the
// first failing step's text.
lib::MaybeError show_update_window(lib::AppHandle& app);

class UpdateTray {
 public:
  // `open_url` hands an http(s) address to the default browser.
  UpdateTray(lib::AppHandle& app, std::unique_ptr<lib::TrayIcon> icon,
             std::function<lib::MaybeError(const std::string& url)> open_url, NoticeSourceHosts hosts = {});

  void on_menu_event(const std::string& id);
  void on_icon_event(lib::TrayIconEvent event);
  lib::MaybeError sync(const TrayLabels& labels, bool check_enabled, bool guide_enabled);
  lib::MaybeError open_notices_window();
  // Whether the notices window may go to `url`; links to the notice-source hosts go to
  // the browser instead.
  bool open_notice_link(const std::string& url);
  std::string language() const;

 private:
  lib::AppHandle& app_;
  std::unique_ptr<lib::TrayIcon> icon_;
  std::function<lib::MaybeError(const std::string&)> open_url_;
  NoticeSourceHosts hosts_;
  mutable std::mutex language_lock_;
  std::string language_ = "zh";
};

// Builds the icon and its menu and keeps the tray for the process; called first by the
// setup step, whose failure it becomes.
lib::MaybeError setup_update_tray(lib::AppHandle& app, std::function<lib::MaybeError(const std::string& url)> open_url);

// The process's tray, or nullptr before setup.
UpdateTray* current_update_tray();

// sync_update_tray and show_update_window; `tray` finds the tray when they run.
void register_tray_commands(lib::CommandTable& table, std::function<UpdateTray*()> tray = current_update_tray);

}  // namespace sorvantide::tray_menu
