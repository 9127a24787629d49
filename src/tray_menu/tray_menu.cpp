/*
 * Runs the tray icon's menu and the license notices window. setup_update_tray() creates the icon
 * and puts one UpdateTray into a process-wide slot; the icon's callbacks and the page's sync
 * command look the tray up there when they run. Menu events show a window, send an event to the
 * pages or end the application, while sync() carries texts, enabled states and the language from
 * the page to the menu and to an open notices window. The language is the one field guarded by a
 * lock.
 */
#include "tray_menu/tray_menu.hpp"

#include <algorithm>
#include <array>

#include "util/url.hpp"
#include "lib/utility_commands.hpp"
#include "update/commands.hpp"
#include "update/current_version.hpp"
#include "util/log.hpp"

namespace sorvantide::tray_menu {
namespace {

auto log() { return util::logger("sorvantide_lib::update_tray"); }

// tray_language() lets only these codes through, and the code becomes part of the notices page's
// file name, so a new language needs an entry here and a page of that name.
constexpr std::array<const char*, 7> kLanguages = {"zh", "en", "de", "ja", "ko", "fr", "es"};
constexpr const char* kTitlePrefix = "Sorvantide · ";

// A leaf entry without children. The id is what on_menu_event() receives and what sync() uses to
// address the entry.
lib::TrayMenuEntry item(const char* id, const char* text, bool enabled) {
  return lib::TrayMenuEntry{id, lib::TrayEntryKind::Item, text, enabled, {}};
}

// `path` in place of the address's path (query and fragment dropped).
std::string with_path(const std::string& url, const std::string& path) {
  const auto scheme_end = url.find("://");
  if (scheme_end == std::string::npos) return "";
  const auto path_start = url.find_first_of("/?#", scheme_end + 3);
  return url.substr(0, path_start) + path;
}

// The slot is created on first use and holds null until setup_update_tray() fills it, so callers
// of current_update_tray() must check for null.
std::unique_ptr<UpdateTray>& tray_slot() {
  static std::unique_ptr<UpdateTray> tray;
  return tray;
}

}  // namespace

// Accepts both forms the pages may send and throws std::invalid_argument on a wrong shape, a
// missing key or a value that is not a string. Fields are assigned one by one, so after a throw
// `labels` may be partly filled and should be dropped. Unknown keys in an object are ignored.
void from_json(const Json& json, TrayLabels& labels) {
  static constexpr std::array<const char*, 9> kKeys = {"version", "unknown", "check",    "show",      "exit",
                                                       "guide",   "about",   "licenses", "uiLanguage"};
  // Paired with kKeys by index, so the two lists must keep the same order. That order is also the
  // order of the array form; moving an entry changes what the pages have to send.
  const std::array<std::string*, 9> fields = {&labels.version, &labels.unknown, &labels.check,
                                              &labels.show,    &labels.exit,    &labels.guide,
                                              &labels.about,   &labels.licenses, &labels.ui_language};
  const auto text = [](const Json& value, const char* key) {
    if (!value.is_string()) throw std::invalid_argument(std::string("`") + key + "` must be a string");
    return value.get<std::string>();
  };
  if (json.is_array()) {
    // The count must match exactly, since a shorter or longer array would leave it unclear which
    // text belongs to which entry.
    if (json.size() != kKeys.size()) throw std::invalid_argument("expected an array of 9 texts");
    for (std::size_t i = 0; i < kKeys.size(); ++i) *fields[i] = text(json[i], kKeys[i]);
    return;
  }
  if (!json.is_object()) throw std::invalid_argument(std::string("expected an object, found ") + json.type_name());
  for (std::size_t i = 0; i < kKeys.size(); ++i) {
    const auto found = json.find(kKeys[i]);
    if (found == json.end()) throw std::invalid_argument(std::string("missing field `") + kKeys[i] + "`");
    *fields[i] = text(*found, kKeys[i]);
  }
}

// The check and guide items start disabled and stay so until sync() passes their state. The
// version item is only a display line: sync() changes its text but does not enable it. Show, exit
// and licenses work from the start, before a page has loaded.
std::vector<lib::TrayMenuEntry> initial_tray_menu() {
  lib::TrayMenuEntry about{kAboutMenu, lib::TrayEntryKind::Submenu, "关于", true, {item(kLicensesItem, "开源许可证", true)}};
  return {item(kVersionItem, "版本：尚未识别", false),
          item(kCheckItem, "检查更新", false),
          item(kGuideItem, "使用引导", false),
          std::move(about),
          lib::TrayMenuEntry{"", lib::TrayEntryKind::Separator, "", true, {}},
          item(kShowItem, "打开 Sorvantide", true),
          item(kExitItem, "退出", true)};
}

// The match is exact, so "de" stays "de" while "de-AT" or "DE" becomes "en".
std::string tray_language(const std::string& code) {
  return std::find(kLanguages.begin(), kLanguages.end(), code) != kLanguages.end() ? code : "en";
}

// Returns nothing, as the menu and icon handlers calling it have no caller to pass an error to.
// Each step is tried even if the one before it failed.
void show_main_window(lib::AppHandle& app) {
  if (!app.window_exists(lib::kMainLabel)) return;
  (void)app.unminimize_window(lib::kMainLabel);
  (void)app.show_window(lib::kMainLabel);
  (void)app.focus_window(lib::kMainLabel);
}

// `app` is kept by reference and must outlive the tray; the icon is owned by the tray.
UpdateTray::UpdateTray(lib::AppHandle& app, std::unique_ptr<lib::TrayIcon> icon,
                       std::function<lib::MaybeError(const std::string& url)> open_url, NoticeSourceHosts hosts)
    : app_(app), icon_(std::move(icon)), open_url_(std::move(open_url)), hosts_(std::move(hosts)) {}

// Returns a copy made under the lock, so the caller's string is unaffected when sync() changes the
// language.
std::string UpdateTray::language() const {
  std::lock_guard guard(language_lock_);
  return language_;
}

// Ids without a branch here, such as the version item's, do nothing.
void UpdateTray::on_menu_event(const std::string& id) {
  if (id == kShowItem) {
    show_main_window(app_);
  } else if (id == kCheckItem || id == kGuideItem) {
    // The window is brought up first so that the user sees what the page does with the request.
    // Without a main window no event is sent.
    show_main_window(app_);
    if (app_.window_exists(lib::kMainLabel)) {
      app_.emit_event(id == kCheckItem ? kUpdateRequestEvent : kOnboardingRequestEvent, nullptr);
    }
  } else if (id == kExitItem) {
    update::exit_application(app_, 0);
  } else if (id == kLicensesItem) {
    // A menu event has no caller to answer, so the failure can only be logged.
    if (auto error = open_notices_window()) log()->error("Could not open license notices: {}", *error);
  }
}

void UpdateTray::on_icon_event(lib::TrayIconEvent event) {
  if (event == lib::TrayIconEvent::DoubleClick) show_main_window(app_);
}

// Keeps to one notices window: an existing one is brought forward as it is, and sync() is what
// changes its title and page. Otherwise a new one is built for the current language. The first
// failing step ends the call with its error.
lib::MaybeError UpdateTray::open_notices_window() {
  if (app_.window_exists(kNoticesLabel)) {
    if (auto error = app_.unminimize_window(kNoticesLabel)) return error;
    if (auto error = app_.show_window(kNoticesLabel)) return error;
    return app_.focus_window(kNoticesLabel);
  }
  const std::string code = language();
  std::string licenses_text;
  // The title uses the menu item's present text, which is the text of the last sync or, before
  // that, the one from initial_tray_menu().
  if (auto error = icon_->text(kLicensesItem, licenses_text)) return error;
  lib::WindowConfig config;
  config.label = kNoticesLabel;
  config.page = "open-source-licenses-" + code + ".html";
  config.title = kTitlePrefix + licenses_text;
  config.width = 780;
  config.height = 680;
  config.min_width = 560;
  config.min_height = 420;
  config.decorations = true;
  config.background = "#FFFFFF";
  // The callback holds `this`, so the tray must live as long as the window can navigate.
  config.navigation = [this](const std::string& url) { return open_notice_link(url); };
  return app_.create_window(config);
}

// True lets the window load `url`, false keeps it on its present page. The slash added to
// kOwnPageOrigin makes the host end there, so a longer host name that merely starts with
// "localhost" does not match.
bool UpdateTray::open_notice_link(const std::string& url) {
  // The application's own pages (and anchors within them) stay in the window.
  if (url.rfind(std::string(kOwnPageOrigin) + "/", 0) == 0 || url.rfind("about:", 0) == 0) return true;
  // A failed parse leaves `address` null and `web` false, so the url is refused below. Hosts are
  // compared whole, which means a subdomain needs its own entry in the list.
  auto parsed = util::parse_absolute_url(url);
  const auto* address = std::get_if<util::ParsedUrl>(&parsed);
  const bool web = address != nullptr && (address->scheme == "http" || address->scheme == "https");
  if (web && std::find(hosts_.hosts.begin(), hosts_.hosts.end(), address->host) != hosts_.hosts.end()) {
    // The answer is false even if the browser could not be opened, so the page never replaces the
    // notices.
    if (auto error = lib::open_external_url(url, open_url_)) log()->warn("Could not open source link: {}", error->message);
    return false;
  }
  // Any other address is refused rather than shown inside the notices window.
  log()->warn("Refused navigation of the notices window to {}", url);
  return false;
}

// Applies the texts in order and stops at the first error; changes made up to then stay in the
// menu. With the label "Version" and version 1.2.0 the first item reads "Version：1.2.0", and
// without a known version it shows the `unknown` text.
lib::MaybeError UpdateTray::sync(const TrayLabels& labels, bool check_enabled, bool guide_enabled) {
  const auto version = update::current_app_version();
  if (auto error = icon_->set_text(kVersionItem, labels.version + "：" + version.value_or(labels.unknown))) return error;
  if (auto error = icon_->set_text(kCheckItem, labels.check)) return error;
  if (auto error = icon_->set_enabled(kCheckItem, check_enabled)) return error;
  if (auto error = icon_->set_text(kGuideItem, labels.guide)) return error;
  if (auto error = icon_->set_enabled(kGuideItem, guide_enabled)) return error;
  if (auto error = icon_->set_text(kShowItem, labels.show)) return error;
  if (auto error = icon_->set_text(kExitItem, labels.exit)) return error;
  // An empty text for this entry or the next leaves the one already shown.
  if (!labels.about.empty()) {
    if (auto error = icon_->set_text(kAboutMenu, labels.about)) return error;
  }
  if (!labels.licenses.empty()) {
    if (auto error = icon_->set_text(kLicensesItem, labels.licenses)) return error;
  }
  const std::string code = tray_language(labels.ui_language);
  bool changed = false;
  {
    // Comparing and storing under one lock gives a consistent `changed`; the scope ends before the
    // window calls so that the lock is not held during them.
    std::lock_guard guard(language_lock_);
    changed = code != language_;
    language_ = code;
  }
  if (app_.window_exists(kNoticesLabel)) {
    if (!labels.licenses.empty()) {
      if (auto error = app_.set_window_title(kNoticesLabel, kTitlePrefix + labels.licenses)) return error;
    }
    // Navigates only on a change of language, as doing it on each sync would reload the page the
    // user is reading.
    if (changed) {
      std::string current;
      if (auto error = app_.window_url(kNoticesLabel, current)) return error;
      // Built from the window's present address, so scheme and host stay as the host application
      // set them.
      const std::string target = with_path(current, "/open-source-licenses-" + code + ".html");
      if (target.empty()) return "cannot resolve the notices page against " + current;
      if (auto error = app_.navigate_window(kNoticesLabel, target)) return error;
    }
  }
  return std::nullopt;
}

// Unlike show_main_window(), stops at the first failing step, because the command that calls it
// can report the error to the page.
lib::MaybeError show_update_window(lib::AppHandle& app) {
  if (!app.window_exists(lib::kMainLabel)) return std::string("Main window is unavailable");
  if (auto error = app.unminimize_window(lib::kMainLabel)) return error;
  if (auto error = app.show_window(lib::kMainLabel)) return error;
  return app.focus_window(lib::kMainLabel);
}

lib::MaybeError setup_update_tray(lib::AppHandle& app, std::function<lib::MaybeError(const std::string& url)> open_url) {
  lib::TrayIconSpec spec;
  spec.id = kTrayId;
  spec.tooltip = "Sorvantide";
  spec.menu = initial_tray_menu();
  // The tray does not exist yet when these callbacks are made, so they look it up on each event;
  // one that arrives before the slot is filled is ignored.
  spec.on_menu = [](const std::string& id) {
    if (auto* tray = current_update_tray()) tray->on_menu_event(id);
  };
  spec.on_icon = [](lib::TrayIconEvent event) {
    if (auto* tray = current_update_tray()) tray->on_icon_event(event);
  };
  auto icon = app.create_tray_icon(spec);
  // On failure the slot is left untouched, so the tray stays unavailable to the commands and
  // callbacks.
  if (auto* error = std::get_if<std::string>(&icon)) return *error;
  tray_slot() = std::make_unique<UpdateTray>(app, std::move(std::get<std::unique_ptr<lib::TrayIcon>>(icon)),
                                             std::move(open_url));
  return std::nullopt;
}

UpdateTray* current_update_tray() { return tray_slot().get(); }

// `tray` is called on each run and not at registration, so the commands can be registered before
// setup has created the tray.
void register_tray_commands(lib::CommandTable& table, std::function<UpdateTray*()> tray) {
  table.add({"sync_update_tray", lib::CommandKind::Sync, {lib::kMainLabel},
             [tray](const lib::CommandArgs& args, lib::AppHandle&) -> lib::CommandResult {
               const auto labels = args.get<TrayLabels>("labels");
               const auto enabled = args.get<bool>("enabled");
               const auto guide_enabled = args.get<bool>("guideEnabled");
               UpdateTray* current = tray();
               // Reached if setup has not run or has failed; the page then gets an error instead
               // of a null dereference here.
               if (current == nullptr) throw lib::CommandFailure("The tray is not available");
               if (auto error = current->sync(labels, enabled, guide_enabled)) throw lib::CommandFailure(*error);
               return OrderedJson(nullptr);
             }});
  table.add({"show_update_window", lib::CommandKind::Sync, {lib::kMainLabel},
             [](const lib::CommandArgs&, lib::AppHandle& app) -> lib::CommandResult {
               if (auto error = show_update_window(app)) throw lib::CommandFailure(*error);
               return OrderedJson(nullptr);
             }});
}

}  // namespace sorvantide::tray_menu
