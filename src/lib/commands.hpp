#pragma once
// The application's one command table: every module registers its commands here.
#include "lib/command.hpp"
#include "lib/utility_commands.hpp"

namespace sorvantide::lib {

CommandTable build_command_table(DesktopServices desktop);

}  // namespace sorvantide::lib
