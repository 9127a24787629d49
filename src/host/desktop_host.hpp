#pragma once
// The GTK 3 + WebKitGTK desktop host: one web context for all windows, the page and
// IPC URI schemes, the windows of the configuration table, and the AppHandle the
// core's commands use.
#include <webkit2/webkit2.h>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <functional>
#include <string>

#include "host/app_context.hpp"
#include "host/gobject_ptr.hpp"
#include "host/ipc_request.hpp"
#include "host/main_thread.hpp"
#include "lib/app.hpp"
#include "lib/command.hpp"
#include "lib/dispatcher.hpp"
#include "util/executor.hpp"

namespace sorvantide::host {

// One application window: a GTK top-level holding one web view.
struct HostWindow {
  std::string label;
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
  bool resizable = true;
  // The last button press on the page, for move drags the page starts.
  guint press_button = 1;
  double press_x_root = 0;
  double press_y_root = 0;
  guint32 press_time = GDK_CURRENT_TIME;
  // Files dragged over the window.
  bool drag_hovering = false;
  bool drag_dropping = false;
  // Decides the page's navigations when set (else the host's rule for app windows).
  std::function<bool(const std::string& url)> navigation;
  // The page's web extension has announced itself: large replies may go to it through
  // shared memory.
  bool extension_announced = false;
  // Long text arguments the extension handed over, until their requests come.
  HandedTexts handed_texts;
};

struct HostOptions {
  // Lets WebKit's WebDriver drive the application (end-to-end tests only).
  bool automation = false;
  // Loads the web extension into the web processes (off only for the end-to-end suite,
  // which checks that plain bodies still work).
  bool web_extension = true;
};

class DesktopHost final : public lib::AppHandle {
 public:
  DesktopHost(AppContext context, HostOptions options);
  ~DesktopHost() override;

  // Creates the start-up windows, runs `lib::setup` and the event loop until the
  // application exits. Returns the process exit code.
  int run();
  void quit();

  // --- lib::AppHandle ---
  const std::vector<lib::WindowConfig>& window_configs() const override { return context_.windows; }
  bool window_exists(std::string_view label) const override;
  lib::MaybeError create_window(const lib::WindowConfig& config) override;
  lib::MaybeError show_window(std::string_view label) override;
  lib::MaybeError hide_window(std::string_view label) override;
  lib::MaybeError focus_window(std::string_view label) override;
  lib::MaybeError unminimize_window(std::string_view label) override;
  lib::MaybeError close_window(std::string_view label) override;
  lib::MaybeError set_window_title(std::string_view label, const std::string& title) override;
  lib::MaybeError window_url(std::string_view label, std::string& url) override;
  lib::MaybeError navigate_window(std::string_view label, const std::string& url) override;
  lib::MaybeError request_exit(int code) override;
  std::variant<std::unique_ptr<lib::TrayIcon>, std::string> create_tray_icon(const lib::TrayIconSpec& spec) override;
  std::optional<std::string> choose_save_path(const lib::SaveDialogRequest& request) override;
  lib::MaybeError post_to_main(std::function<void()> task) override;
  util::Executor& executor() override { return executor_; }
  void emit_event(std::string_view name, const Json& payload) override;
  void send_channel_message(std::string_view window_label, std::uint64_t channel_id, const Json& message) override;

  // Sends a named event to one window only (files dropped on it).
  void emit_event_to(const std::string& label, std::string_view name, const Json& payload);

  HostWindow* find_window(std::string_view label);
  HostWindow* find_window(WebKitWebView* view);
  // A window's close request: `main` hides, every other window closes.
  void request_close(HostWindow& window);

  const AppContext& context() const { return context_; }
  bool on_main_thread() const { return main_queue_.on_main_thread(); }

 private:
  void create_web_context();
  void install_web_extension_or_log();
  lib::CommandTable build_host_command_table();
  void handle_page_request(WebKitURISchemeRequest* request);
  void handle_ipc_request(WebKitURISchemeRequest* request);
  void dispatch_to_page(WebKitWebView* view, const std::string& message_json);
  // Runs `operation` on the window's GTK top-level; an error text when there is none.
  lib::MaybeError on_window(std::string_view label, void (*operation)(GtkWidget*));
  // Runs `work` at once on the main thread, else queues it there.
  void on_main_thread_now_or_later(std::function<void()> work);
  void on_window_destroyed(const std::string& label);
  void on_automation_started(WebKitAutomationSession* session);
  WebKitWebView* web_view_for_automation();

  static void page_request_thunk(WebKitURISchemeRequest* request, gpointer self);
  static void ipc_request_thunk(WebKitURISchemeRequest* request, gpointer self);
  friend struct WindowSignals;

  AppContext context_;
  HostOptions options_;
  GObjectPtr<WebKitWebContext> web_context_;
  GMainLoop* loop_ = nullptr;
  int exit_code_ = 0;
  std::map<std::string, std::unique_ptr<HostWindow>, std::less<>> windows_;
  MainThreadQueue main_queue_;
  std::mutex channel_mutex_;
  std::map<std::pair<std::string, std::uint64_t>, std::uint64_t> channel_next_index_;
  std::unique_ptr<lib::CommandTable> commands_;
  std::unique_ptr<lib::Dispatcher> dispatcher_;
  // Last member: its threads stop first when the host is destroyed.
  util::Executor executor_;
};

}  // namespace sorvantide::host
