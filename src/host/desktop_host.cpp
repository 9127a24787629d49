/*
 * Runs the GTK and WebKit side of the application on one main loop. The constructor prepares the
 * web context; run builds the command table and dispatcher, queues the creation of the start
 * windows and the setup step, and returns the exit code when the loop ends. Windows live in a map
 * by label, and GTK signals lead back to the host through WindowSignals; destroying the last
 * window quits the loop. Work from other threads reaches the pages through the main queue, as JSON
 * handed to a script function in the page.
 */
#include "host/desktop_host.hpp"

#include <gio/gunixfdlist.h>
#include <glib-unix.h>

#include <future>

#include "host/file_drop.hpp"
#include "host/framework_commands.hpp"
#include "host/gobject_ptr.hpp"
#include "host/termination.hpp"
#include "host/tray_icon_gtk.hpp"
#include "lib/tray_icon.hpp"
#include "host/web_extension/protocol.hpp"
#include "host/web_extension_install.hpp"
#include "host/window_frame.hpp"
#include "app/commands.hpp"
#include "lib/startup.hpp"
#include "platform/desktop_open.hpp"
#include "util/log.hpp"
#include "util/paths.hpp"

namespace sorvantide::host {
namespace {

auto log() { return util::logger("sorvantide_host"); }

// How long the application has to end by itself after SIGTERM: closing the windows and
// stopping the grammar server it started take well under a second.
constexpr std::chrono::seconds kTerminationGrace{5};

std::string missing_window(std::string_view label) { return "window " + std::string(label) + " does not exist"; }

bool is_app_page(const char* uri) {
  return uri != nullptr && g_str_has_prefix(uri, (std::string(kPageOrigin) + "/").c_str());
}

bool is_web_address(const char* uri) {
  return uri != nullptr && (g_str_has_prefix(uri, "http://") || g_str_has_prefix(uri, "https://"));
}

void paint_background(GtkWidget* window, WebKitWebView* view, const std::string& colour) {
  GdkRGBA rgba;
  if (!gdk_rgba_parse(&rgba, colour.c_str())) return;
  webkit_web_view_set_background_color(view, &rgba);
  GObjectPtr<GtkCssProvider> css(gtk_css_provider_new());
  const std::string rule = "window { background-color: " + colour + "; }";
  gtk_css_provider_load_from_data(css.get(), rule.c_str(), -1, nullptr);
  gtk_style_context_add_provider(gtk_widget_get_style_context(window), GTK_STYLE_PROVIDER(css.get()),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

}  // namespace

// Signal handlers of the windows, with access to the host's internals.
struct WindowSignals {
  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
    auto* window = static_cast<HostWindow*>(data);
    auto* host = static_cast<DesktopHost*>(g_object_get_data(G_OBJECT(window->window), "sorvantide-host"));
    host->request_close(*window);
    return TRUE;  // request_close destroys the window itself when the close goes ahead
  }

  static void on_destroy(GtkWidget* widget, gpointer data) {
    auto* host = static_cast<DesktopHost*>(g_object_get_data(G_OBJECT(widget), "sorvantide-host"));
    host->on_window_destroyed(*static_cast<std::string*>(data));
  }

  // The pages never leave the application's origin: web links open in the browser,
  // everything else is refused.
  static gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   gpointer self) {
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
      return FALSE;
    }
    auto* navigation = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(navigation));
    // A window with a rule of its own (the notices window) decides for itself; a new
    // window is never opened from it.
    if (auto* window = static_cast<DesktopHost*>(self)->find_window(view); window != nullptr && window->navigation) {
      // For a new-window request the first condition is false, so the rule is not asked here; the
      // next line calls it for its effect and drops the answer. The rule thus runs at most once
      // per decision, and a new window is always ignored.
      const bool allowed = type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && window->navigation(uri != nullptr ? uri : "");
      if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION && uri != nullptr) (void)window->navigation(uri);
      if (allowed) {
        webkit_policy_decision_use(decision);
      } else {
        webkit_policy_decision_ignore(decision);
      }
      return TRUE;
    }
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
        (is_app_page(uri) || g_str_has_prefix(uri, "about:") || g_str_has_prefix(uri, "blob:") ||
         g_str_has_prefix(uri, "data:"))) {
      webkit_policy_decision_use(decision);
      return TRUE;
    }
    // A web address goes to the browser only after a user gesture, so a page script acting alone
    // cannot open it. The view stays where it is in either case.
    if (is_web_address(uri) && webkit_navigation_action_is_user_gesture(navigation)) {
      if (auto error = platform::open_uri_with_default_handler(uri)) {
        log()->warn("Could not open {} in the browser: {}", uri, *error);
      }
    } else {
      log()->warn("Refused navigation to {}", uri != nullptr ? uri : "");
    }
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }

  // TRUE tells WebKit that the message has been dealt with, which includes a hand-over that was
  // dropped; unknown names return FALSE.
  static gboolean on_page_message(WebKitWebView* view, WebKitUserMessage* message, gpointer data) {
    auto* window = static_cast<HostWindow*>(data);
    const char* name = webkit_user_message_get_name(message);
    if (g_strcmp0(name, kSharedTextMessage) == 0) {
      keep_handed_text(view, *window, message);
      return TRUE;
    }
    if (g_strcmp0(name, kExtensionReadyMessage) != 0) return FALSE;
    window->extension_announced = true;
    return TRUE;
  }

  // A text argument the page's extension hands over ahead of its request. Anything
  // malformed is dropped (and logged): the request that names it is then refused.
  static void keep_handed_text(WebKitWebView* view, HostWindow& window, WebKitUserMessage* message) {
    GVariant* parameters = webkit_user_message_get_parameters(message);
    GUnixFDList* fds = webkit_user_message_get_fd_list(message);
    // The view must currently show an application page, and the parameters must be a string, a
    // 64-bit length and a handle, in that order, because g_variant_get below relies on that exact
    // type.
    if (!is_app_page(webkit_web_view_get_uri(view)) || parameters == nullptr ||
        !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(sth)")) || fds == nullptr) {
      log()->warn("Dropped a malformed text hand-over from window {}", window.label);
      return;
    }
    const char* call = nullptr;
    guint64 length = 0;
    gint32 index = -1;
    // The & makes call borrow the string from the variant, so it must not be freed, nor used after
    // the message is gone.
    g_variant_get(parameters, "(&sth)", &call, &length, &index);
    const auto call_name = call_name_from_header(call);
    GError* raw_error = nullptr;
    // The list returns a duplicate of the descriptor, or -1 with an error set. A malformed call
    // name also gives -1 but no error, which is why the log line below has a fallback text.
    const int fd = call_name ? g_unix_fd_list_get(fds, index, &raw_error) : -1;
    GErrorPtr error(raw_error);
    if (fd < 0) {
      log()->warn("Dropped a text hand-over from window {}: {}", window.label,
                  error ? error->message : "the call name is malformed");
      return;
    }
    auto adopted = util::SealedText::adopt(fd);
    if (auto* failure = std::get_if<std::string>(&adopted)) {
      log()->warn("Dropped a text hand-over for call {}: {}", *call_name, *failure);
      return;
    }
    auto text = std::make_shared<const util::SealedText>(std::move(std::get<util::SealedText>(adopted)));
    // The announced length must equal what the descriptor holds; a text that disagrees with its
    // announcement is not kept.
    if (text->size() != length) {
      log()->warn("Dropped a text hand-over for call {}: {} bytes announced, {} held", *call_name, length, text->size());
      return;
    }
    window.handed_texts.keep(*call_name, std::move(text));
  }
};

DesktopHost::DesktopHost(AppContext context, HostOptions options)
    : context_(std::move(context)), options_(options), loop_(g_main_loop_new(nullptr, FALSE)) {
  create_web_context();
}

// The order matters. Destroying a window makes on_window_destroyed erase it from the map, which is
// what ends the loop below, and the last one calls quit, so loop_ must outlive the windows. The
// web context goes after the views that use it.
DesktopHost::~DesktopHost() {
  main_queue_.close();
  while (!windows_.empty()) gtk_widget_destroy(windows_.begin()->second->window);
  web_context_.reset();
  g_main_loop_unref(loop_);
}

void DesktopHost::create_web_context() {
  // Local storage and the other website data live in the application's data folder,
  // so they survive a restart.
  const auto data_root = util::local_app_data_dir().value_or(std::filesystem::temp_directory_path());
  const auto website_data = data_root / context_.identifier / "webview";
  GObjectPtr<WebKitWebsiteDataManager> data_manager(
      WEBKIT_WEBSITE_DATA_MANAGER(g_object_new(WEBKIT_TYPE_WEBSITE_DATA_MANAGER, "base-data-directory",
                                               website_data.c_str(), "base-cache-directory",
                                               (website_data / "cache").c_str(), nullptr)));
  web_context_.reset(webkit_web_context_new_with_website_data_manager(data_manager.get()));

  // The host passes itself as callback data without a destroy notify, so it must outlive the
  // requests made through this context.
  webkit_web_context_register_uri_scheme(web_context_.get(), kPageScheme, &DesktopHost::page_request_thunk, this, nullptr);
  webkit_web_context_register_uri_scheme(web_context_.get(), kIpcScheme, &DesktopHost::ipc_request_thunk, this, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context_.get());
  for (const char* scheme : {kPageScheme, kIpcScheme}) {
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme);
  }

  if (options_.web_extension) install_web_extension_or_log();

  if (options_.automation) {
    webkit_web_context_set_automation_allowed(web_context_.get(), TRUE);
    g_signal_connect(web_context_.get(), "automation-started",
                     G_CALLBACK(+[](WebKitWebContext*, WebKitAutomationSession* session, gpointer self) {
                       static_cast<DesktopHost*>(self)->on_automation_started(session);
                     }),
                     this);
  }
}

// Before any web view exists: WebKit reads the folder when it starts a web process.
void DesktopHost::install_web_extension_or_log() {
  auto runtime = util::runtime_dir();
  if (auto* error = std::get_if<std::string>(&runtime)) {
    log()->warn("Running without the web extension (large replies travel as plain bodies): {}", *error);
    return;
  }
  auto installed = install_web_extension(std::get<std::filesystem::path>(runtime), context_.web_extension);
  if (auto* error = std::get_if<std::string>(&installed)) {
    log()->warn("Running without the web extension (large replies travel as plain bodies): {}", *error);
    return;
  }
  webkit_web_context_set_web_extensions_directory(web_context_.get(), std::get<std::filesystem::path>(installed).c_str());
}

// The session needs a name and version to present to its client, and the create-web-view handler
// to learn which view to drive. The info is reference-counted: the session keeps its own
// reference, so ours is dropped.
void DesktopHost::on_automation_started(WebKitAutomationSession* session) {
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, context_.product_name.c_str());
  webkit_application_info_set_version(info, 1, 0, 0);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view",
                   G_CALLBACK(+[](WebKitAutomationSession*, gpointer self) -> WebKitWebView* {
                     return static_cast<DesktopHost*>(self)->web_view_for_automation();
                   }),
                   this);
}

WebKitWebView* DesktopHost::web_view_for_automation() {
  // The session drives the application's own windows: the splash screen while it
  // exists, else the main window.
  for (const char* label : {lib::kSplashLabel, lib::kMainLabel}) {
    // The returned view must have been built as controlled by automation, which create_window does
    // when options_.automation is set.
    if (auto* window = find_window(label)) return window->view;
  }
  if (!windows_.empty()) return windows_.begin()->second->view;
  return nullptr;
}

int DesktopHost::run() {
  // The dispatcher is built on the table, so the table comes first, and both exist before the loop
  // can run a task or answer a page.
  commands_ = std::make_unique<lib::CommandTable>(build_host_command_table());
  dispatcher_ = std::make_unique<lib::Dispatcher>(*commands_, *this);

  // SIGTERM and SIGINT end the loop; when the loop does not answer (a handler is stuck),
  // a second signal or the grace period ends the process without it. The request holds a
  // reference to the loop of its own: it may run on the watch's thread at any time.
  watch_for_termination([loop = g_main_loop_ref(loop_)] { g_main_loop_quit(loop); }, kTerminationGrace);
  // Under automation, SIGUSR1 has every page's JavaScript collector run: a benchmark tells
  // memory the pages still hold from garbage the collector has not reached yet.
  auto on_collect = +[](gpointer self) -> gboolean {
    auto* host = static_cast<DesktopHost*>(self);
    log()->info("Collecting the pages' JavaScript garbage on request");
    for (auto& [label, window] : host->windows_) {
      webkit_web_view_send_message_to_page(window->view, webkit_user_message_new(kCollectGarbageMessage, nullptr), nullptr,
                                           nullptr, nullptr);
    }
    return G_SOURCE_CONTINUE;
  };
  // g_unix_signal_add runs the handler from the main loop, not in signal context, so it may touch
  // windows_ and WebKit. GLib source ids are never 0, so 0 can mean that no handler was set.
  const guint sigusr1 = options_.automation ? g_unix_signal_add(SIGUSR1, on_collect, this) : 0;

  // When the loop is ready: the windows created at start, then the setup step.
  (void)post_to_main([this] {
    for (const auto& config : context_.windows) {
      if (!config.create_at_start) continue;
      if (auto error = create_window(config)) {
        log()->error("Could not create the {} window: {}", config.label, *error);
        exit_code_ = 1;
        quit();
        return;
      }
    }
    if (auto error = app::setup_application(*this)) {
      log()->error("Start-up failed: {}", *error);
      exit_code_ = 1;
      quit();
    }
  });
  g_main_loop_run(loop_);

  // The source holds a bare pointer to the host, so it is removed once the loop has ended.
  if (sigusr1 != 0) g_source_remove(sigusr1);
  main_queue_.close();
  return exit_code_;
}

void DesktopHost::quit() { g_main_loop_quit(loop_); }

bool DesktopHost::window_exists(std::string_view label) const { return windows_.find(label) != windows_.end(); }

HostWindow* DesktopHost::find_window(std::string_view label) {
  auto found = windows_.find(label);
  return found == windows_.end() ? nullptr : found->second.get();
}

// A linear search, since the map is keyed by label. A view whose window is not yet in the map, or
// no longer, gives null.
HostWindow* DesktopHost::find_window(WebKitWebView* view) {
  for (auto& [label, window] : windows_) {
    if (window->view == view) return window.get();
  }
  return nullptr;
}

lib::MaybeError DesktopHost::create_window(const lib::WindowConfig& config) {
  if (window_exists(config.label)) return "window " + config.label + " already exists";
  auto window = std::make_unique<HostWindow>();
  window->label = config.label;
  window->resizable = config.resizable;
  window->navigation = config.navigation;
  window->window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* gtk_window = GTK_WINDOW(window->window);
  gtk_window_set_title(gtk_window, config.title.c_str());
  gtk_window_set_role(gtk_window, config.label.c_str());  // lets X11 tools tell the windows apart
  gtk_window_set_default_size(gtk_window, config.width, config.height);
  GdkGeometry geometry{};
  geometry.min_width = config.min_width;
  geometry.min_height = config.min_height;
  gtk_window_set_geometry_hints(gtk_window, nullptr, &geometry, GDK_HINT_MIN_SIZE);
  if (config.centered) gtk_window_set_position(gtk_window, GTK_WIN_POS_CENTER);
  gtk_window_set_decorated(gtk_window, config.decorations);
  gtk_window_set_resizable(gtk_window, config.resizable);

  // A later window shares the web process of an existing one instead of starting its
  // own, so main is ready sooner after the splash screen asks for it.
  WebKitWebView* related = windows_.empty() ? nullptr : windows_.begin()->second->view;
  // related-view and is-controlled-by-automation can be set only at construction, hence
  // g_object_new. A related view takes over the web context of the existing one, so only the first
  // window names web_context_.
  window->view = related != nullptr
                     ? WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", related,
                                                    "is-controlled-by-automation", options_.automation ? TRUE : FALSE,
                                                    nullptr))
                     : WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context_.get(),
                                                    "is-controlled-by-automation", options_.automation ? TRUE : FALSE,
                                                    nullptr));
  WebKitSettings* settings = webkit_web_view_get_settings(window->view);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
  paint_background(window->window, window->view, config.background);
  gtk_container_add(GTK_CONTAINER(window->window), GTK_WIDGET(window->view));

  // The signal handlers keep this bare pointer. It stays valid when the unique_ptr moves into the
  // map, since the HostWindow itself does not move, and it ends when on_window_destroyed erases
  // the entry.
  HostWindow* raw = window.get();
  g_object_set_data(G_OBJECT(raw->window), "sorvantide-host", this);
  g_signal_connect(raw->window, "delete-event", G_CALLBACK(WindowSignals::on_delete), raw);
  // The destroy handler gets its own copy of the label, freed together with the signal closure. It
  // therefore does not read from the HostWindow that on_window_destroyed is about to erase.
  g_signal_connect_data(raw->window, "destroy", G_CALLBACK(WindowSignals::on_destroy), new std::string(config.label),
                        [](gpointer data, GClosure*) { delete static_cast<std::string*>(data); },
                        static_cast<GConnectFlags>(0));
  g_signal_connect(raw->view, "decide-policy", G_CALLBACK(WindowSignals::on_decide_policy), this);
  g_signal_connect(raw->view, "user-message-received", G_CALLBACK(WindowSignals::on_page_message), raw);
  enable_edge_resizing(*raw);
  enable_file_drop(*this, *raw);
  // Entered before the page starts loading, because on_decide_policy finds a window's own
  // navigation rule by looking the view up in this map.
  windows_.emplace(config.label, std::move(window));

  webkit_web_view_load_uri(raw->view, (std::string(kPageOrigin) + "/" + config.page).c_str());
  // show_window shows only the top-level widget, so the view is shown now even when the window
  // stays hidden; otherwise the window would later appear empty.
  gtk_widget_show(GTK_WIDGET(raw->view));
  if (config.visible) {
    gtk_widget_show(raw->window);
  } else {
    gtk_widget_realize(raw->window);  // a hidden window still has its native window
  }
  return std::nullopt;
}

// Runs from the destroy signal, whichever path led there: a close by the user, close_window or the
// destructor. An unknown label is ignored.
void DesktopHost::on_window_destroyed(const std::string& label) {
  auto found = windows_.find(label);
  if (found == windows_.end()) return;
  // Needs the HostWindow, so it comes before the erase that frees it.
  disable_file_drop(*found->second);
  windows_.erase(found);
  // The application ends with its last window; `main` hidden to the tray still counts.
  if (windows_.empty()) quit();
}

// When lib::on_close_requested returns true, the window is not destroyed here. Otherwise the
// destroy signal erases the HostWindow, so neither this method nor its caller may use window
// afterwards.
void DesktopHost::request_close(HostWindow& window) {
  if (lib::on_close_requested(*this, window.label)) return;
  gtk_widget_destroy(window.window);
}

lib::MaybeError DesktopHost::on_window(std::string_view label, void (*operation)(GtkWidget*)) {
  auto* window = find_window(label);
  if (window == nullptr) return missing_window(label);
  // The operation comes last because gtk_widget_destroy leads to the HostWindow being freed;
  // nothing may read window after it.
  operation(window->window);
  return std::nullopt;
}

lib::MaybeError DesktopHost::show_window(std::string_view label) { return on_window(label, gtk_widget_show); }
lib::MaybeError DesktopHost::hide_window(std::string_view label) { return on_window(label, gtk_widget_hide); }
// Destroys the window directly. gtk_widget_destroy sends no delete-event, so
// lib::on_close_requested is not asked and cannot keep the window open.
lib::MaybeError DesktopHost::close_window(std::string_view label) { return on_window(label, gtk_widget_destroy); }

lib::MaybeError DesktopHost::focus_window(std::string_view label) {
  return on_window(label, [](GtkWidget* window) { gtk_window_present(GTK_WINDOW(window)); });
}

lib::MaybeError DesktopHost::unminimize_window(std::string_view label) {
  return on_window(label, [](GtkWidget* window) { gtk_window_deiconify(GTK_WINDOW(window)); });
}

lib::MaybeError DesktopHost::set_window_title(std::string_view label, const std::string& title) {
  auto* window = find_window(label);
  if (window == nullptr) return missing_window(label);
  gtk_window_set_title(GTK_WINDOW(window->window), title.c_str());
  return std::nullopt;
}

lib::MaybeError DesktopHost::window_url(std::string_view label, std::string& url) {
  auto* window = find_window(label);
  if (window == nullptr) return missing_window(label);
  const char* current = webkit_web_view_get_uri(window->view);
  if (current == nullptr) return "window " + std::string(label) + " has no page yet";
  url = current;
  return std::nullopt;
}

lib::MaybeError DesktopHost::navigate_window(std::string_view label, const std::string& url) {
  auto* window = find_window(label);
  if (window == nullptr) return missing_window(label);
  webkit_web_view_load_uri(window->view, url.c_str());
  return std::nullopt;
}

// The code is set and the loop ended in one task on the main thread, so run reads exit_code_
// without a race. The returned error concerns only the queueing.
lib::MaybeError DesktopHost::request_exit(int code) {
  return post_to_main([this, code] {
    exit_code_ = code;
    quit();
  });
}

std::variant<std::unique_ptr<lib::TrayIcon>, std::string> DesktopHost::create_tray_icon(const lib::TrayIconSpec& spec) {
  return create_app_indicator(spec);
}

lib::MaybeError DesktopHost::post_to_main(std::function<void()> task) { return main_queue_.post(std::move(task)); }

std::optional<std::string> DesktopHost::choose_save_path(const lib::SaveDialogRequest& request) {
  if (on_main_thread()) {
    // Waiting here would stop the very loop that runs the dialog.
    log()->error("A save dialog was asked for on the main thread; it is answered as cancelled");
    return std::nullopt;
  }
  // std::function needs a copyable task and a promise cannot be copied, so it is shared. When its
  // last holder is destroyed without an answer, the promise breaks and get throws instead of
  // waiting forever.
  auto answer = std::make_shared<std::promise<std::optional<std::string>>>();
  auto chosen = answer->get_future();
  const auto error = post_to_main([this, request, answer] {
    HostWindow* window = find_window(request.window_label);
    if (window == nullptr) {
      // The window can be gone by the time the task runs; the waiting thread must still get an
      // answer, so this counts as cancelled.
      answer->set_value(std::nullopt);
      return;
    }
    show_save_dialog(*window, request, [answer](std::optional<std::string> path) { answer->set_value(std::move(path)); });
  });
  if (error) return std::nullopt;
  try {
    return chosen.get();
  } catch (const std::future_error&) {
    return std::nullopt;  // the loop ended before the dialog was shown
  }
}

void DesktopHost::dispatch_to_page(WebKitWebView* view, const std::string& message_json) {
  // The && guard makes this a no-op while the page has not defined its dispatch function; such a
  // message is lost, not kept for later. message_json is pasted in as a script literal, so it has
  // to be valid JSON.
  const std::string script = "window.__sorvantideDispatch && window.__sorvantideDispatch(" + message_json + ");";
  webkit_web_view_evaluate_javascript(view, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                      nullptr, nullptr, nullptr);
}

namespace {
// Compact and on one line. Bytes that are not valid UTF-8 become the replacement character; with
// the default handler, dump would throw on them.
std::string to_script_json(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }
}  // namespace

// Work already on the main thread runs at once, and other work is queued. An event emitted on the
// main thread can therefore reach a page before one that another thread queued earlier.
void DesktopHost::on_main_thread_now_or_later(std::function<void()> work) {
  if (main_queue_.on_main_thread()) {
    work();
  } else {
    (void)post_to_main(std::move(work));
  }
}

void DesktopHost::emit_event(std::string_view name, const Json& payload) {
  // Serialised on the calling thread, so the payload reference is not needed once the work is
  // queued.
  std::string message = to_script_json(Json{{"kind", "event"}, {"name", name}, {"payload", payload}});
  on_main_thread_now_or_later([this, message = std::move(message)] {
    for (auto& [label, window] : windows_) dispatch_to_page(window->view, message);
  });
}

void DesktopHost::emit_event_to(const std::string& label, std::string_view name, const Json& payload) {
  std::string message = to_script_json(Json{{"kind", "event"}, {"name", name}, {"payload", payload}});
  on_main_thread_now_or_later([this, label, message = std::move(message)] {
    if (auto* window = find_window(label)) dispatch_to_page(window->view, message);
  });
}

void DesktopHost::send_channel_message(std::string_view window_label, std::uint64_t channel_id, const Json& message) {
  // The index is taken and the delivery queued under one lock, so the messages of a
  // channel reach the page in index order whichever threads send them.
  std::lock_guard lock(channel_mutex_);
  // Indexes start at 0 and count per window and channel: channel 7 of one window gets 0, 1, 2
  // while channel 7 of another starts at 0 again.
  const std::uint64_t index = channel_next_index_[{std::string(window_label), channel_id}]++;
  std::string text = to_script_json(
      Json{{"kind", "channel"}, {"id", channel_id}, {"index", index}, {"message", message}});
  (void)post_to_main([this, label = std::string(window_label), text = std::move(text)] {
    // Posted even from the main thread: running it at once could overtake messages with lower
    // indexes that are still queued. If the window is gone, the message is dropped but its index
    // stays used.
    if (auto* window = find_window(label)) dispatch_to_page(window->view, text);
  });
}

// WebKit takes a plain function and a data pointer; self is the host that create_web_context
// registered.
void DesktopHost::page_request_thunk(WebKitURISchemeRequest* request, gpointer self) {
  static_cast<DesktopHost*>(self)->handle_page_request(request);
}

void DesktopHost::ipc_request_thunk(WebKitURISchemeRequest* request, gpointer self) {
  static_cast<DesktopHost*>(self)->handle_ipc_request(request);
}

}  // namespace sorvantide::host
