#pragma once
// The command catalogue beyond the table itself: the framework's own commands each
// window may call, and the pages' copy of the whole catalogue.
//
// The application's commands carry their windows in their CommandSpec (command.hpp);
// the dispatcher refuses a call from any other window. The framework's `plugin:`
// commands (window operations, dialogs) are granted here, to `main` only.
#include <string>
#include <string_view>
#include <vector>

#include "lib/command.hpp"

namespace sorvantide::lib {

struct FrameworkGrant {
  std::string_view command;
  std::vector<std::string_view> windows;
};

const std::vector<FrameworkGrant>& framework_grants();
bool framework_command_allowed(std::string_view window_label, std::string_view command);

// ui/src/bridge/commandCatalogue.ts: every command of `table` with its kind and windows,
// the framework grants and the error codes, sorted so the file changes only where the
// catalogue does. `scripts/bench catalogue` writes it; a test checks the copy in the tree.
std::string pages_catalogue_ts(const CommandTable& table);

}  // namespace sorvantide::lib
