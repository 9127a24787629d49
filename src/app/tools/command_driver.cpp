// sorvantide-commands call NAME [JSON] [--window LABEL]
//   Runs one command of the application's command table behind a headless host (no
//   window, dialogs answer "cancelled"). Events, channel messages and dialogs are
//   printed as JSON lines while it runs; the last line is {"ok": <reply>} or
//   {"error": <rejection value>} (a raw text reply as a JSON string). Exit status 0
//   when the command succeeded, 1 when it failed, 2 on a usage error. Settings and data
//   folders come from the environment (HOME, XDG_DATA_HOME, ...), as in the application.
// sorvantide-commands catalogue
//   Prints the pages' copy of the command catalogue (ui/src/bridge/commandCatalogue.ts).
#include <cstdio>
#include <iostream>
#include <string>
#include <string_view>

#include "lib/catalogue.hpp"
#include "app/commands.hpp"
#include "lib/headless_app.hpp"
#include "lib/invoke.hpp"
#include "lib/startup.hpp"
#include "util/atomic_file.hpp"

namespace {

using namespace sorvantide;

int usage() {
  std::cerr << "usage: sorvantide-commands call NAME ['JSON ARGUMENTS'] [--window LABEL]\n"
               "       sorvantide-commands catalogue\n";
  return 2;
}

void print_line(const OrderedJson& line) {
  std::cout << line.dump(-1, ' ', false, OrderedJson::error_handler_t::replace) << '\n' << std::flush;
}

lib::DesktopServices headless_desktop() {
  lib::DesktopServices desktop;
  desktop.reduce_motion = []() -> std::variant<bool, std::string> { return false; };
  desktop.open_url = [](const std::string& url) -> lib::MaybeError {
    return "the headless host opens no URLs (asked for " + url + ")";
  };
  // No file manager here: the request is printed, as dialogs are, and counts as shown.
  desktop.show_in_folder = [](const std::string& folder, const std::string& item) -> lib::MaybeError {
    OrderedJson line;
    line["showInFolder"] = folder;
    line["item"] = item;
    print_line(line);
    return std::nullopt;
  };
  return desktop;
}

int call(int argc, char** argv) {
  std::string name;
  std::string arguments = "{}";
  std::string window = lib::kMainLabel;
  int positional = 0;
  for (int i = 2; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--window" && i + 1 < argc) {
      window = argv[++i];
    } else if (positional == 0) {
      name = arg;
      ++positional;
    } else if (positional == 1) {
      arguments = arg;
      ++positional;
    } else {
      return usage();
    }
  }
  if (name.empty()) return usage();
  Json args = util::parse_json_or_nothing(arguments).value_or(Json(Json::value_t::discarded));
  if (args.is_discarded() || !args.is_object()) {
    std::cerr << "sorvantide-commands: the arguments must be one JSON object\n";
    return 2;
  }

  lib::HeadlessApp app(lib::default_window_configs(), print_line);
  // The windows a real start creates before any page can call.
  for (const auto& config : app.window_configs()) {
    if (config.create_at_start) app.create_window(config);
  }
  const lib::CommandTable table = app::build_command_table(headless_desktop());
  lib::Dispatcher dispatcher(table, app);
  lib::InvokeOptions options;
  options.window_label = window;
  options.run_main_thread = [&app] { app.run_main_thread(); };
  options.timeout = std::chrono::hours(24);
  const lib::CommandOutcome outcome = lib::invoke_and_wait(dispatcher, name, std::move(args), options);
  OrderedJson last;
  last[outcome.ok ? "ok" : "error"] = outcome.json();
  print_line(last);
  return outcome.ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage();
  util::ignore_file_size_signal();
  const std::string_view mode = argv[1];
  if (mode == "call") return call(argc, argv);
  if (mode == "catalogue" && argc == 2) {
    std::cout << lib::pages_catalogue_ts(app::build_command_table(headless_desktop()));
    return 0;
  }
  return usage();
}
