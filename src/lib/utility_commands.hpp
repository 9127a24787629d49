#pragma once
// get_motion_preference and open_external_url. The desktop facilities they use are
// injected so the commands can be tested without a desktop.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "lib/command.hpp"

namespace sorvantide::lib {

// A native save-file dialog over the window that asked.
struct SaveDialogRequest {
  std::string window_label;
  std::string title;
  std::string default_name;
  std::string filter_name;
  std::vector<std::string> extensions;
};
// Blocks the calling executor thread (never the main thread) until the user answers;
// nullopt when the dialog was cancelled. Throws std::runtime_error when no dialog can
// be shown.
using SaveFileDialog = std::function<std::optional<std::filesystem::path>(const SaveDialogRequest&)>;

struct DesktopServices {
  // true when the user asked for fewer animations; an error text when unreadable.
  std::function<std::variant<bool, std::string>()> reduce_motion;
  // Starts the default browser on a normalised http(s) address.
  std::function<MaybeError(const std::string& url)> open_url;
  SaveFileDialog choose_save_path;
};

void register_utility_commands(CommandTable& table, DesktopServices services);

}  // namespace sorvantide::lib
