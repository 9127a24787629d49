#pragma once
// The application's one command table: every module registers its commands here.
#include "lib/command.hpp"
#include "lib/utility_commands.hpp"

namespace sorvantide::app {

lib::CommandTable build_command_table(lib::DesktopServices desktop);

// The tray first (its failure fails the start), the shell's setup step (see
// startup.hpp), then the services that run beside the windows: the loopback jump server.
lib::MaybeError setup_application(lib::AppHandle& app);

}  // namespace sorvantide::app
