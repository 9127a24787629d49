#pragma once
// The application's spine: window configuration, the setup step run once when the
// event loop is ready, the main-window hand-off commands and close-to-tray.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "lib/app.hpp"
#include "lib/command.hpp"

namespace sorvantide::lib {

inline constexpr const char* kAppIdentifier = "com.sorvantide.vexum";
inline constexpr const char* kProductName = "Sorvantide";

std::vector<WindowConfig> default_window_configs();

// The content security policy sent with every page.
std::string content_security_policy();

// Once, on the main thread, when the event loop is ready and the start-up windows exist.
MaybeError setup(AppHandle& app);

// What a window needs before it can be made: a page and a positive size (no negative
// minimum). The error text, or nullopt.
MaybeError check_window_config(const WindowConfig& config);

// Returns nullopt when `main` exists afterwards, else the error text.
MaybeError ensure_main_window(AppHandle& app);

// A second launch: bring the splash (while it exists) or `main` to the front.
void activate_existing_window(AppHandle& app);
void on_second_instance(AppHandle& app);

// A window asks to close. Returns true when the close is prevented (only `main`,
// which hides to the tray instead).
bool on_close_requested(AppHandle& app, const std::string& label);

// Writes `<local app data>/Sorvantide/sorvantide-executable.path`: the path as UTF-8,
// bytes that are not UTF-8 as U+FFFD.
void write_executable_marker(const std::optional<std::filesystem::path>& local_app_data,
                             const std::optional<std::filesystem::path>& executable);
void write_executable_marker();

// create_main_window, reveal_main_window, close_startup_splash. `on_main_revealed` runs
// on the main thread each time reveal_main_window has shown `main` (also when focusing
// it failed): the new build of an update reports itself ready there.
void register_window_commands(CommandTable& table, std::function<void()> on_main_revealed = {});

}  // namespace sorvantide::lib
