/*
 * Carries the windows from the first splash to the main window and later into the tray. Setup
 * settles for the main window if no splash exists; otherwise the pages drive the hand-off through
 * three commands, each of which posts its step to the main thread and blocks until that step
 * replies. The splash and main labels decide which window a step touches, and the host is asked
 * afresh each time whether a window exists, so no window state is kept here.
 */
#include "lib/startup.hpp"

#include <future>
#include <memory>

#include "util/atomic_file.hpp"
#include "util/log.hpp"
#include "util/paths.hpp"
#include "util/utf8.hpp"

namespace sorvantide::lib {
namespace {

auto log() { return util::logger("sorvantide_lib"); }

WindowConfig window(const char* label, const char* page, bool at_start, bool visible, bool resizable) {
  WindowConfig config;
  config.label = label;
  config.page = page;
  config.create_at_start = at_start;
  config.visible = visible;
  config.resizable = resizable;
  return config;
}

}  // namespace

std::vector<WindowConfig> default_window_configs() {
  return {window(kSplashLabel, "splashscreen.html", true, true, false),
          window(kMainLabel, "index.html", false, false, true)};
}

// Inline styles are allowed but inline scripts are not, since script-src lists only 'self'. The
// loopback entries accept any port.
std::string content_security_policy() {
  // The pages only ever talk to the core; the IPC origin is named explicitly, and
  // outgoing HTTP from the pages is limited to the loopback services the app runs.
  return "default-src 'self'; "
         "img-src 'self' data: blob:; "
         "style-src 'self' 'unsafe-inline'; "
         "font-src 'self' data:; "
         "script-src 'self'; "
         "connect-src 'self' sorvantide-ipc: http://127.0.0.1:* http://localhost:*; "
         "object-src 'none'; base-uri 'self'; frame-ancestors 'none'";
}

MaybeError check_window_config(const WindowConfig& config) {
  if (config.page.empty()) return "window " + config.label + " names no page";
  if (config.width <= 0 || config.height <= 0 || config.min_width < 0 || config.min_height < 0) {
    return "window " + config.label + " has a size of " + std::to_string(config.width) + "x" +
           std::to_string(config.height) + " with a minimum of " + std::to_string(config.min_width) + "x" +
           std::to_string(config.min_height);
  }
  return std::nullopt;
}

// An existing main window ends the call at once with success, so create_main_window,
// reveal_main_window and setup can each call this in any order without making a second one. If
// several configurations carry the main label, the last one is used.
MaybeError ensure_main_window(AppHandle& app) {
  if (app.window_exists(kMainLabel)) return std::nullopt;
  const WindowConfig* entry = nullptr;
  for (const auto& config : app.window_configs()) {
    if (config.label == kMainLabel) entry = &config;
  }
  if (entry == nullptr) return std::string("Main window configuration is missing");
  log()->info("Creating the main window after the startup splash is visible");
  WindowConfig copy = *entry;
  copy.visible = false;  // main is made hidden; reveal_main_window shows it
  if (auto error = check_window_config(copy)) {
    log()->error("Could not configure the main window: {}", *error);
    return error;
  }
  if (auto error = app.create_window(copy)) {
    log()->error("Could not create the main window: {}", *error);
    return error;
  }
  return std::nullopt;
}

// The splash is preferred, then an existing main window, then a newly made one. Main is made
// hidden, so the last case needs its own show call. An error in either fallback returns before the
// executable marker is written.
MaybeError setup(AppHandle& app) {
  if (app.window_exists(kSplashLabel)) {
    log()->info("Startup splash window created as the initial visible window");
  } else if (app.window_exists(kMainLabel)) {
    if (auto error = app.show_window(kMainLabel)) return error;
    log()->warn("Startup splash window missing; showed the main window as fallback");
  } else {
    if (auto error = ensure_main_window(app)) return error;
    if (auto error = app.show_window(kMainLabel)) return error;
    log()->warn("Startup splash window missing; created and showed the main window as fallback");
  }
  write_executable_marker();
  return std::nullopt;
}

void activate_existing_window(AppHandle& app) {
  const char* label = app.window_exists(kSplashLabel) ? kSplashLabel
                      : app.window_exists(kMainLabel) ? kMainLabel
                                                       : nullptr;
  // With neither window present nothing is touched, yet the log line below is still written.
  if (label != nullptr) {
    // Each step is tried even when an earlier one failed.
    (void)app.unminimize_window(label);
    (void)app.show_window(label);
    (void)app.focus_window(label);
  }
  log()->info("Repeated launch activated the existing Sorvantide instance");
}

void on_second_instance(AppHandle& app) {
  // The task holds `app` by reference and may run after this function has returned, so `app` must
  // outlive the queue.
  if (auto error = app.post_to_main([&app] { activate_existing_window(app); })) {
    log()->warn("Could not activate the existing Sorvantide window: {}", *error);
  }
}

// Main stays open even when hiding it fails: the failure is only logged and the close is still
// prevented. Other windows get false and close normally.
bool on_close_requested(AppHandle& app, const std::string& label) {
  if (label != kMainLabel) return false;
  if (auto error = app.hide_window(kMainLabel)) {
    log()->warn("Could not hide the main window to the tray: {}", *error);
  }
  return true;
}

// The marker is optional: a missing path returns silently and a failed write is only logged, so
// setup succeeds either way.
void write_executable_marker(const std::optional<std::filesystem::path>& local_app_data,
                             const std::optional<std::filesystem::path>& executable) {
  if (!local_app_data || !executable) return;
  const auto folder = *local_app_data / "Sorvantide";
  // The error_code overload reports a failure through `ec`; the plain one would throw out of
  // setup.
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) {
    log()->warn("Could not write Sorvantide executable marker: {}", ec.message());
    return;
  }
  // Linux paths are bytes; the marker is UTF-8 text.
  if (auto error = util::write_file_atomically(folder / "sorvantide-executable.path",
                                               util::replace_invalid_utf8(executable->string()))) {
    log()->warn("Could not write Sorvantide executable marker: {}", *error);
  }
}

void write_executable_marker() {
  write_executable_marker(util::local_app_data_dir(), util::current_executable());
}

namespace {

// Runs `step` on the main thread and waits for its single reply. When the event loop
// drops the step without running it, the command fails with `interrupted`.
CommandResult on_main_thread(AppHandle& app, std::function<MaybeError()> step,
                             const char* interrupted) {
  // Lives as long as the posted task. If the task is destroyed before its step has returned,
  // `sent` is still false and the destructor wakes the waiting thread with an exception, which
  // becomes the `interrupted` text.
  struct Reply {
    std::promise<MaybeError> promise;
    bool sent = false;
    ~Reply() {
      if (!sent) promise.set_exception(std::make_exception_ptr(std::runtime_error("dropped")));
    }
  };
  // std::function needs a copyable callable and a promise can only be moved, so the task holds it
  // through a shared pointer.
  auto reply = std::make_shared<Reply>();
  auto future = reply->promise.get_future();
  if (auto error = app.post_to_main([reply, step = std::move(step)]() mutable {
        MaybeError result = step();
        // Tells the destructor that the promise is taken care of. Filling it a second time would
        // throw out of the destructor and end the process.
        reply->sent = true;
        reply->promise.set_value(std::move(result));
      })) {
    throw CommandFailure(*error);
  }
  reply.reset();  // only the posted task holds the sending end now
  MaybeError result;
  try {
    // Waits without a time limit, until the task has run or been destroyed. It must not be called
    // on the thread that runs posted tasks, because a queued step could then never start. Had
    // `reply` been kept above, a dropped task would leave this waiting forever.
    result = future.get();
  } catch (const std::exception&) {
    throw CommandFailure(std::string(interrupted));
  }
  // A refused post, a dropped task and an error from the step all reach the command as
  // CommandFailure; success is JSON null.
  if (result) throw CommandFailure(*result);
  return OrderedJson(nullptr);
}

// Makes the main window first if needed, so the command does not depend on an earlier
// create_main_window. Failing to create or show it stops the step before the callback; failing to
// focus it is only logged.
MaybeError reveal_main_window_step(AppHandle& app, const std::function<void()>& on_main_revealed) {
  if (auto error = ensure_main_window(app)) return error;
  log()->info("Startup handoff is showing the main window");
  if (auto error = app.show_window(kMainLabel)) {
    log()->error("Could not show the main window: {}", *error);
    return error;
  }
  if (auto error = app.focus_window(kMainLabel)) {
    log()->warn("Could not focus the main window after showing it: {}", *error);
  }
  if (on_main_revealed) on_main_revealed();
  return std::nullopt;
}

// A missing splash counts as done, so the command can be repeated. Closing is tried even when
// hiding failed, and both failures are only logged, so this step reports success in every case.
MaybeError close_startup_splash_step(AppHandle& app) {
  if (!app.window_exists(kSplashLabel)) return std::nullopt;
  if (auto error = app.hide_window(kSplashLabel)) {
    log()->warn("Could not hide the startup splash window: {}", *error);
  } else {
    log()->info("Startup splash window hidden before the logo landing animation");
  }
  if (auto error = app.close_window(kSplashLabel)) {
    log()->warn("Could not close the startup splash window: {}", *error);
  } else {
    log()->info("Startup splash window closed after the main view was prepared");
  }
  return std::nullopt;
}

}  // namespace

void register_window_commands(CommandTable& table, std::function<void()> on_main_revealed) {
  // The splash page asks for the main window; everything after the hand-off is the main page's.
  table.add({"create_main_window", CommandKind::Async, {kSplashLabel, kMainLabel}, [](const CommandArgs&, AppHandle& app) {
               return on_main_thread(app, [&app] { return ensure_main_window(app); },
                                     "Main window creation was interrupted");
             }});
  table.add({"reveal_main_window", CommandKind::Async, {kMainLabel},
             [on_main_revealed = std::move(on_main_revealed)](const CommandArgs&, AppHandle& app) {
               // Capturing by reference works because on_main_thread, once the post is accepted,
               // returns only after the step has finished or its task has been destroyed.
               return on_main_thread(app, [&app, &on_main_revealed] { return reveal_main_window_step(app, on_main_revealed); },
                                     "Showing the main window was interrupted");
             }});
  table.add({"close_startup_splash", CommandKind::Async, {kMainLabel}, [](const CommandArgs&, AppHandle& app) {
               return on_main_thread(app, [&app] { return close_startup_splash_step(app); },
                                     "Closing the startup splash was interrupted");
             }});
}

}  // namespace sorvantide::lib
